// Registers the download and upload menu functions with the menu executor
// and binds the transfer front end to the session.
#pragma once

namespace orv {

void RegisterTransferFunctions();

}  // namespace orv
