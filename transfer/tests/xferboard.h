// A board for the download and upload drivers' tests: the call driver with
// two file areas whose files lie in the board directory, their databases
// written by the independent writer, and the node's tag list open.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "boarddata/lookups.h"
#include "testsupport/calldriver.h"
#include "testsupport/fdbwriter.h"

namespace orv::test {

struct XferBoard {
    CallDriver call;
    std::string fdbDir;  // Linux path, with '/'
    XferBoard();
    ~XferBoard();
    // Writes the board (after the test's own changes to call.Board()) and
    // starts the call with the tag list open.
    void Start(const CallSetup& setup = {});
    // A file in an area's directory ("area1/", "area2/") and its database.
    void AreaFiles(int area, const std::vector<FdbFileSpec>& files);
    std::string AreaDir(int area) const;
    // Tags file record `recNo` (1-based) of an area as the listing would.
    void Tag(int area, int recNo);
    int TagCount() const;
    // protocol.ra with one external protocol, key 'E', named "Extern": log
    // ext.log, control file ext.ctl, keywords "Sent" and "Got", the name
    // in word 2; `edit` changes the record before it is written.
    void ExternalProtocol(const std::function<void(ProtocolRecord&)>& edit = {});
    // The log of the system, as lines.
    bool LogHas(char level, const std::string& text) const { return call.LogHas(level, text); }
};

FdbFileSpec DemoFile(const std::string& name, int32_t size, const std::string& desc = "A file");

}  // namespace orv::test
