/*
 * Reads the board's two configuration records into one set of globals and works out where the data
 * files lie. ReadConfigFiles has to succeed before InitFileNames runs, because the path table is
 * built from the directories in config.ra. The overloads that take records do the work, and those
 * without arguments pass them the globals.
 */
#include "boarddata/config.h"

#include <cstdlib>
#include <memory>

#include "boarddata/datafile.h"
#include "core/fileobj.h"
#include "core/fileretry.h"
#include "core/progstate.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/files.h"

namespace orv {
namespace {

// The order must match the DataFile enum, whose values index this table. SystemLog, for example,
// is 17 and finds "orvane.log".
constexpr const char* kInitialNames[kDataFileCount] = {
    "protocol.ra", "language.ra", "limits.ra",    "events.ra",    "fgroups.ra",   "mgroups.ra",
    "files.ra",    "akas.bbs",    "modem.ra",     "telnet.orv",   "page.ra",      "pagestat.ra",
    "messages.ra", "taglist.ra",  "lastcall.bbs", "sysinfo.bbs",  "timelog.bbs",  "orvane.log",
    "nwsartic.orv", "outartic.orv", "email_in.orv", "emailout.orv", "runnews.lck", "runmail.lck",
    "messages.orv", "files.orv",  "nwserver.orv"};

struct Globals {
    ConfigRecord cfg;
    OrvConfigRecord orv;
    DataFilePathTable paths;
    std::string configDir;
};

// Created on first use, so code that runs during static initialisation can call it too. The object
// stays in place until the program ends, which keeps the references handed out by the accessors
// valid.
Globals& G() {
    static std::unique_ptr<Globals> g = std::make_unique<Globals>();
    return *g;
}

// An empty name stays empty and so still means the current directory; a separator would turn it
// into the root. "C:\RA" becomes "C:\RA\", while "C:" is left alone.
std::string WithSeparator(std::string_view s) {
    std::string r(s);
    if (!r.empty() && r.back() != '\\' && r.back() != '/' && r.back() != ':') r += '\\';
    return r;
}

// The environment's system directory (ORVANE, else RA).
std::string EnvSystemDir() {
    // A variable that is set but empty counts as unset, so an empty ORVANE falls through to RA.
    for (const char* var : {"ORVANE", "RA"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "";
}

// One whole record: read-only, deny-write, through the retrying file layer,
// so a failure carries the system's error number (2 missing, 5 denied, 100
// short ...).
bool ReadRecordFile(const std::string& name, uint8_t* buf, std::size_t size, ConfigReadResult& r) {
    std::unique_ptr<FileObj> f;
    // The block size is the whole record, so the read below asks for a single block and a short
    // file shows up as an error.
    int32_t err = OpenFileRetry(f, name, int32_t(size), kModeReadDenyWrite, false, false);
    if (err != 0) {
        CloseFileRetry(f);
        r.error = err;
        r.fileName = name;
        r.message = "Unable to open file.";
        return false;
    }
    err = BlockReadRetry(*f, buf, 1);
    CloseFileRetry(f);
    if (err != 0) {
        r.error = err;
        r.fileName = name;
        r.message = "Unable to read file.";
        return false;
    }
    return true;
}

}  // namespace

DataFilePathTable::DataFilePathTable() {
    for (std::size_t i = 0; i < kDataFileCount; ++i) entries[i] = kInitialNames[i];
}

const char* DataFileInitialName(DataFile f) { return kInitialNames[std::size_t(f)]; }

void AllocateConfigRecords() { (void)G(); }
ConfigRecord& GlobalConfigRecord() { return G().cfg; }
OrvConfigRecord& GlobalOrvConfigRecord() { return G().orv; }
DataFilePathTable& DataFilePaths() { return G().paths; }
const std::string& ConfigDirectory() { return G().configDir; }

ConfigReadResult ReadConfigFilesFrom(const std::string& dir, ConfigRecord& cfg, OrvConfigRecord& orv) {
    ConfigReadResult r;
    ConfigRecord c;
    OrvConfigRecord o;
    const std::string prefix = WithSeparator(dir);
    // Both files go into local records first. If config.orv fails after config.ra was read, the
    // caller's pair is still unchanged and matching.
    if (!ReadRecordFile(prefix + "config.ra", c.data(), c.size(), r)) return r;
    if (!ReadRecordFile(prefix + "config.orv", o.data(), o.size(), r)) return r;
    cfg = c;
    orv = o;
    r.ok = true;
    return r;
}

ConfigReadResult ReadConfigFiles() {
    std::string dir;
    // With neither variable set the directory stays empty, and the open then reports the missing
    // config.ra.
    if (!datafile::Exists("config.ra")) dir = WithSeparator(EnvSystemDir());
    ConfigReadResult r = ReadConfigFilesFrom(dir, G().cfg, G().orv);
    if (r.ok) G().configDir = dir;
    return r;
}

std::string LocateDataFile(std::string_view name, const ConfigRecord& cfg) {
    const std::string lower = LowerStr(name);
    // A file in the current directory wins over one in the system directory, so a node can have
    // its own copy.
    if (datafile::Exists(lower)) return lower;
    const std::string sys = cfg.SystemDir();
    if (!sys.empty()) {
        std::string candidate = WithSeparator(sys) + lower;
        if (datafile::Exists(candidate)) return candidate;
    }
    const std::string env = EnvSystemDir();
    if (!env.empty()) {
        std::string candidate = WithSeparator(env) + lower;
        if (datafile::Exists(candidate)) return candidate;
    }
    return lower;
}

std::string LocateDataFile(std::string_view name) { return LocateDataFile(name, G().cfg); }

std::string GetSystemLogName(const ConfigRecord& cfg, const OrvConfigRecord& orv, bool nodeProgram,
                             int nodeNumber) {
    if (!nodeProgram) return orv.LogFileName();
    std::string name = cfg.LogFileName();
    // Replaces the first "*N" or "*n" and stops: "node*N.log" on node 3 becomes "node3.log".
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '*' && (name[i + 1] == 'N' || name[i + 1] == 'n')) {
            name.replace(i, 2, std::to_string(nodeNumber));
            break;
        }
    }
    // A bare name is tied to the directory current at this moment, so a later change of directory
    // does not move the log.
    if (name.find_first_of("\\/:") == std::string::npos) {
        std::string cwd = platform::CurrentHostDir();
        if (!cwd.empty() && cwd.back() != '/') cwd += '/';
        name = cwd + name;
    }
    return name;
}

std::string GetSystemLogName() {
    return GetSystemLogName(G().cfg, G().orv, NodeProgram.load(), LogNodeNumber());
}

void InitFileNames(ConfigRecord& cfg, const OrvConfigRecord& orv, DataFilePathTable& paths,
                   bool nodeProgram, int nodeNumber) {
    for (std::size_t off : {ConfigRecord::kSystemDir, ConfigRecord::kFileDbDir,
                            ConfigRecord::kMsgBaseDir, ConfigRecord::kTransferDir,
                            ConfigRecord::kSemaphoreDir, ConfigRecord::kDir751,
                            ConfigRecord::kNodelistDir, ConfigRecord::kAttachDir,
                            ConfigRecord::kTextFileDir, ConfigRecord::kDir5754}) {
        // The separators are stored in the record itself, before the searches below use it. A
        // directory already 60 characters long has no room for one, which is why paths are built
        // through ConfigDirPath.
        cfg.SetPStr(off, ConfigRecord::kDirLen, WithSeparator(cfg.Dir(off)));
    }
    // Starting again from the bare names lets a repeated call drop the paths of the earlier one.
    paths = DataFilePathTable();
    paths[DataFile::SystemLog] = GetSystemLogName(cfg, orv, nodeProgram, nodeNumber);
    const std::string sys = ConfigDirPath(cfg, ConfigRecord::kSystemDir);
    for (std::size_t i = 0; i < kDataFileCount; ++i) {
        DataFile f = DataFile(i);
        switch (f) {
            case DataFile::TagList: paths[f] = "taglist.ra"; break;
            case DataFile::LastCall:
            // These two are fixed to the system directory without a search, so a copy in the
            // current directory is not picked up and the path holds even before the file exists.
            case DataFile::SysInfo: paths[f] = sys + kInitialNames[i]; break;
            case DataFile::SystemLog:
            case DataFile::NewsIn:
            case DataFile::NewsOut:
            case DataFile::MailIn:
            case DataFile::MailOut:
            case DataFile::NewsLock:
            // The system log was set above and must not be overwritten here; the news and mail
            // entries keep their bare names.
            case DataFile::MailLock: break;
            // A file found nowhere keeps its bare name and so refers to the current directory.
            default: paths[f] = LocateDataFile(kInitialNames[i], cfg); break;
        }
    }
}

void InitFileNames() {
    InitFileNames(G().cfg, G().orv, G().paths, NodeProgram.load(), LogNodeNumber());
}

std::string ConfigDirPath(const ConfigRecord& cfg, std::size_t dirOffset) {
    return WithSeparator(cfg.Dir(dirOffset));
}
std::string SystemDirPath() { return ConfigDirPath(G().cfg, ConfigRecord::kSystemDir); }
std::string MsgBaseDirPath() { return ConfigDirPath(G().cfg, ConfigRecord::kMsgBaseDir); }
std::string SemaphoreDirPath() {
    std::string s = ConfigDirPath(G().cfg, ConfigRecord::kSemaphoreDir);
    // With no semaphore directory configured, semaphores go to the system directory.
    return s.empty() ? SystemDirPath() : s;
}
std::string FileDbDirPath() { return ConfigDirPath(G().cfg, ConfigRecord::kFileDbDir); }

}  // namespace orv
