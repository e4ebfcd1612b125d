#include "msgareas/tests/msgboard.h"

#include "boarddata/areas.h"

namespace orv::test {

std::string MsgBoard::BaseId(int area) {
    MessageAreaRecord rec;
    ReadMessageAreaRecord(rec, uint32_t(area), true);
    return GetMsgBaseId(rec);
}

std::vector<int32_t> MsgBoard::Numbers(int area) {
    std::vector<int32_t> v;
    MsgBasePtr b;
    if (!OpenOrCreateMsgBase(b, BaseId(area))) return v;
    b->SeekFirst(1);
    while (b->SeekFound()) {
        if (b->ReadHeader() == 0 && !b->IsDeleted()) v.push_back(b->GetMsgNum());
        b->SeekNext();
    }
    CloseMsgBase(b);
    return v;
}

}  // namespace orv::test
