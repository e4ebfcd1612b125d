/*
 * Holds the one shared hook table, created empty on first use.
 */
#include "transfer/transferhooks.h"

namespace orv {

TransferAreaHooks& GetTransferAreaHooks() {
    static TransferAreaHooks hooks;
    return hooks;
}

}  // namespace orv
