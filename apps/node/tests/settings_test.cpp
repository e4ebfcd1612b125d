// The node program's settings lines.
#include <gtest/gtest.h>

#include "apps/node/nodesettings.h"

namespace orv::node {
namespace {

TEST(NodeSettings, TheOperatorsAcknowledgementAtTheEndOfACallIsOffUnlessSet) {
    NodeSettings s;
    EXPECT_FALSE(s.AcknowledgeEnd);
    struct Case {
        const char* value;
        bool accepted, on;
    } cases[] = {{"yes", true, true}, {"off", true, false}, {"ON", true, true}, {"maybe", false, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(ApplyNodeSetting(s, "AcknowledgeEnd", c.value), c.accepted) << c.value;
        EXPECT_EQ(s.AcknowledgeEnd, c.on) << c.value;  // a bad value leaves it as it was
    }
}

}  // namespace
}  // namespace orv::node
