// The board's two configuration records and the paths of its data files.
//
// config.ra (ConfigRecord, 6331 bytes) and config.orv (OrvConfigRecord, 8445
// bytes) are written by a configuration editor outside this system and only
// read here. Every program finds the configuration directory, reads both
// records once at start-up into the global records, then fills the table of
// data-file paths. After start-up the globals are only read (any thread).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/netaddr.h"
#include "core/record.h"

namespace orv {

// config.ra. Strings whose maximum the layout does not state are read with
// the room up to the next known field as their maximum.
struct ConfigRecord : FixedRecord<6331> {
    // Directory strings (string[60]).
    static constexpr std::size_t kDir751 = 751, kTextFileDir = 812, kAttachDir = 873,
        kNodelistDir = 934, kMsgBaseDir = 995, kSystemDir = 1056, kSemaphoreDir = 3027,
        kFileDbDir = 3089, kTransferDir = 3152, kDir5754 = 5754;
    static constexpr std::size_t kDirLen = 60;
    static constexpr std::size_t kAkaOffset = 1178;  // ten NetAddressRecords

    uint16_t MinConnectRate() const { return GetU16(567); }
    uint16_t MinTransferRate() const { return GetU16(569); }
    std::string DownloadStart() const { return GetPStr(583, 5); }
    std::string DownloadEnd() const { return GetPStr(589, 5); }
    // d = 0 (Sunday) .. 6.
    std::string PagingStart(int d) const { return GetPStr(595 + 6 * d, 5); }
    std::string PagingEnd(int d) const { return GetPStr(637 + 6 * d, 5); }
    std::string Dir(std::size_t off) const { return GetPStr(off, kDirLen); }
    std::string TextFileDir() const { return Dir(kTextFileDir); }
    std::string AttachDir() const { return Dir(kAttachDir); }
    std::string NodelistDir() const { return Dir(kNodelistDir); }
    std::string MsgBaseDir() const { return Dir(kMsgBaseDir); }
    std::string SystemDir() const { return Dir(kSystemDir); }
    std::string SemaphoreDir() const { return Dir(kSemaphoreDir); }
    std::string FileDbDir() const { return Dir(kFileDbDir); }
    std::string TransferDir() const { return Dir(kTransferDir); }
    std::string ExternalEditor() const { return GetPStr(1117, 60); }
    std::string SystemName() const { return GetPStr(1258, 38); }
    std::string DefaultOrigin() const { return GetPStr(1297, 60); }
    std::string QuotePrefix() const { return GetPStr(1358, 15); }
    std::string SysopName() const { return GetPStr(1374, 35); }
    std::string LogFileName() const { return GetPStr(1410, 63); }
    bool RefuseTrashPasswords() const { return GetBool(1474); }
    int16_t UploadTimeBack() const { return GetI16(1477); }
    uint16_t EditorLastNumber() const { return GetU16(1479); }
    uint16_t MaxPages() const { return GetU16(1485); }
    uint16_t PageTuneSeconds() const { return GetU16(1487); }
    bool HideSysopInLists() const { return GetBool(1490); }
    bool SetUploadDateNow() const { return GetBool(1497); }
    uint8_t ChatOption1498() const { return GetU8(1498); }
    bool OfferTextUpload() const { return GetBool(1502); }
    uint8_t NetmailKillSent() const { return GetU8(1503); }
    uint16_t CrashLevel() const { return GetU16(1504); }
    uint16_t CrashNoAskLevel() const { return GetU16(1510); }
    uint8_t NormalFore() const { return GetU8(1522); }
    uint8_t NormalBack() const { return GetU8(1523); }
    uint8_t StatusFore() const { return GetU8(1524); }
    uint8_t StatusBack() const { return GetU8(1525); }
    uint8_t ControlLineBack() const { return GetU8(1526); }
    uint8_t ControlLineFore() const { return GetU8(1527); }  // also the highlight foreground
    uint8_t HighlightFore() const { return GetU8(1527); }
    uint8_t LocalWindowFore() const { return GetU8(1528); }
    uint8_t LocalWindowBack() const { return GetU8(1529); }
    bool ExitinfoInCurrentDir() const { return GetBool(1538); }
    uint8_t MinPasswordLength() const { return GetU8(1539); }
    uint16_t MinUploadSpaceKb() const { return GetU16(1540); }
    uint8_t LocalBoxColour() const { return GetU8(1543); }
    uint8_t LocalFieldColour() const { return GetU8(1544); }
    uint8_t ReaderPromptFore() const { return GetU8(1545); }
    uint8_t ReaderPromptBack() const { return GetU8(1546); }
    bool ShortLogStyle() const { return GetBool(1547); }
    // n = 1 .. 10.
    std::string SysopMacro(int n) const { return GetPStr(1552 + 61 * (n - 1), 60); }
    bool AskPageReason() const { return GetBool(2162); }
    uint8_t SysopMsgArea() const { return GetU8(2163); }
    bool ListAltTemplateFiles() const { return GetBool(2164); }
    bool OfferNetmailReply() const { return GetBool(2176); }
    std::string QuoteIntro() const { return GetPStr(2219, 61); }
    // n = 0 .. 5: availability of the built-in transfer protocols.
    uint8_t BuiltinProtocol(int n) const { return GetU8(2281 + n); }
    char PromptOpen() const { return char(GetU8(2330)); }
    char PromptClose() const { return char(GetU8(2331)); }
    uint16_t GroupMailLevel() const { return GetU16(2334); }
    bool AskBeforeDelete() const { return GetBool(2336); }
    uint8_t UploadScan2428() const { return GetU8(2428); }
    uint8_t UploadScan2431() const { return GetU8(2431); }
    uint8_t UploadScan2436() const { return GetU8(2436); }
    std::string UploadScanCommand() const { return GetPStr(2438, 64); }
    std::string Location() const { return GetPStr(2503, 40); }
    uint8_t PauseInsteadOfEnter() const { return GetU8(2544); }
    uint8_t MorePromptFore() const { return GetU8(2586); }
    uint8_t MorePromptBack() const { return GetU8(2587); }
    std::string LanguageChangeText() const { return GetPStr(2588, 105); }
    std::string InputText2694() const { return GetPStr(2694, 127); }
    uint8_t ChatOption2822() const { return GetU8(2822); }
    uint8_t DefaultLanguage() const { return GetU8(2884); }  // 1-based
    uint8_t LanguageChangeOption() const { return GetU8(2885); }
    // Secret: never log or show it.
    std::string MonitorPassword() const { return GetPStr(2930, 15); }
    int8_t InputStyle() const { return int8_t(GetU8(2946)); }
    uint8_t InputColour1() const { return GetU8(2953); }
    uint8_t InputColour2() const { return GetU8(2954); }
    bool LocalKeystrokeOption() const { return GetBool(3026); }
    bool ChatCapture() const { return GetBool(3088); }
    bool DuplicateUploadCheck() const { return GetBool(3151); }
    uint8_t FileNumberFore() const { return GetU8(3213); }
    uint8_t FileNumberBack() const { return GetU8(3214); }
    uint8_t UploaderCreditFactor() const { return GetU8(3257); }
    std::string FileListTemplate() const { return GetPStr(3258, 200); }
    std::string FileListAltTemplate() const { return GetPStr(3459, 255); }
    std::string ArchiveViewCommand() const { return GetPStr(5228, 106); }
    uint16_t CarbonCopyLevel() const { return GetU16(5335); }
    uint16_t ReturnReceiptLevel() const { return GetU16(5337); }
    bool ReceiptsInNetmail() const { return GetBool(5339); }
    bool DownloadOption5742() const { return GetBool(5742); }
    bool WarnTaggedAtLogoff() const { return GetBool(5750); }
    bool SysopScreenOption() const { return GetBool(5751); }
    bool KeepPasswordText() const { return GetBool(5752); }
    bool NewFilesCoverCopyAreas() const { return GetBool(5817); }
    // n = 0 .. 9.
    NetAddressRecord Aka(int n) const { return NetAddressRecord::Load(data() + kAkaOffset + 8 * n); }
};
static_assert(sizeof(ConfigRecord) == 6331);

// config.orv.
struct OrvConfigRecord : FixedRecord<8445> {
    // Log file name of the programs that do not run as a board node.
    std::string LogFileName() const { return GetPStr(2, 250); }
    int8_t NameInputStyle() const { return int8_t(GetU8(253)); }
    // Password of the node side of the monitor link. Secret: never log it.
    std::string MonitorLinkPassword() const { return GetPStr(254, 255); }
};
static_assert(sizeof(OrvConfigRecord) == 8445);

// The data files of the board, in the order of the path table.
enum class DataFile : int {
    Protocol, Language, Limits, Events, FileGroups, MessageGroups, FileAreas, Akas, Modem,
    Telnet, PageTune, PageStat, MessageAreas, TagList, LastCall, SysInfo, TimeLog, SystemLog,
    NewsIn, NewsOut, MailIn, MailOut, NewsLock, MailLock, MessageAreaExt, FileAreaExt,
    NewsServer,
    Count
};
constexpr std::size_t kDataFileCount = std::size_t(DataFile::Count);

// The table of data-file paths: each entry starts as the bare file name and
// is resolved by InitFileNames.
struct DataFilePathTable {
    std::array<std::string, kDataFileCount> entries;
    DataFilePathTable();  // the bare names
    const std::string& operator[](DataFile f) const { return entries[std::size_t(f)]; }
    std::string& operator[](DataFile f) { return entries[std::size_t(f)]; }
};
// The bare initial name of an entry ("protocol.ra", ...).
const char* DataFileInitialName(DataFile f);

// The global records, allocated once (AllocateConfigRecords, called by the
// program's start-up; the accessors allocate on first use as well).
void AllocateConfigRecords();
ConfigRecord& GlobalConfigRecord();
OrvConfigRecord& GlobalOrvConfigRecord();
DataFilePathTable& DataFilePaths();
// The directory (with separator, or "") where config.ra was found by the
// last successful ReadConfigFiles.
const std::string& ConfigDirectory();

// Outcome of reading the configuration; `error` is the file layer's number
// (2 missing, 100 short ...) and `fileName` the file that failed.
struct ConfigReadResult {
    bool ok = false;
    int error = 0;
    std::string fileName;
    std::string message;  // "Unable to open file." / "Unable to read file."
};

// Finds the configuration directory (current directory when config.ra is
// there, else ORVANE, else RA) and reads config.ra and config.orv from it
// into the global records. The caller makes a failure fatal (the file-error
// report) — nothing is read partially: on failure the records are unchanged.
ConfigReadResult ReadConfigFiles();
// The same for a given directory ("" = current directory).
ConfigReadResult ReadConfigFilesFrom(const std::string& dir, ConfigRecord& cfg,
                                     OrvConfigRecord& orv);

// Full name of a data file: the lower-cased name as given if it exists, else
// in the system directory of the configuration, else in the environment's
// system directory; else the bare lower-cased name. Never fails.
std::string LocateDataFile(std::string_view name);
std::string LocateDataFile(std::string_view name, const ConfigRecord& cfg);

// The system log's file name (node programs: config.ra's with "*N" replaced
// by the node number; other programs: config.orv's exactly as stored).
std::string GetSystemLogName();
std::string GetSystemLogName(const ConfigRecord& cfg, const OrvConfigRecord& orv,
                             bool nodeProgram, int nodeNumber);

// Adds separators to the ten directories of the global ConfigRecord and
// fills DataFilePaths(). Called once after ReadConfigFiles.
void InitFileNames();
// The same on given records and table.
void InitFileNames(ConfigRecord& cfg, const OrvConfigRecord& orv, DataFilePathTable& paths,
                   bool nodeProgram, int nodeNumber);

// A configured directory with a separator added (when not empty and not
// already ending in '\', '/' or ':'), in its stored DOS-style form; names
// built on it are translated to Linux paths where they are opened. A stored
// directory of 60 characters keeps its separator here.
std::string ConfigDirPath(const ConfigRecord& cfg, std::size_t dirOffset);
std::string SystemDirPath();      // of the global record
std::string MsgBaseDirPath();
std::string SemaphoreDirPath();   // the semaphore directory, else the system directory
std::string FileDbDirPath();

}  // namespace orv
