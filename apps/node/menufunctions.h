// The menu functions the libraries above the session engine carry: each
// registers its numbers once, before the first call of the node.
#pragma once

namespace orv::node {

void RegisterNodeMenuFunctions();

}  // namespace orv::node
