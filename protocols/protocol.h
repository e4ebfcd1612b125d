// ProtocolObj: the engine under Xmodem, Ymodem and Zmodem.
//
// It holds what every protocol shares (file name and sizes, counters, timers,
// the 8 KB file window, the callbacks to the front end), the disk side of a
// transfer and the choice of the next file to send, and runs a protocol's
// step function until it reports done. A step never blocks: it does one
// small piece of work and returns busy, waiting or done.
//
// The line is reached only through the session's PortObj. The result of a
// run is its status code (0 or 9908 mean success), also left in PortStatus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/portobj.h"
#include "comm/rootobj.h"
#include "core/timer.h"
#include "platform/dirsearch.h"

namespace orv {

// Protocol kinds (the name table of the status screen).
enum ProtocolKind : uint8_t {
    kXmodem = 0, kXmodemCrc = 1, kXmodem1K = 2, kXmodem1KG = 3, kYmodem = 4, kYmodemG = 5,
    kZmodem = 6, kKermit = 7, kAscii = 8, kBPlus = 9, kUserProt1 = 10, kUserProt2 = 11,
    kUserProt3 = 12,
};
const char* ProtocolKindName(uint8_t kind);

// Check kinds and their status-screen names.
enum CheckKind : uint8_t {
    kNoCheck = 0, kChecksum = 1, kChecksum2 = 2, kCrc16 = 3, kCrc32 = 4, kCrcKermit = 5,
};
const char* CheckKindName(uint8_t kind);

// Option bits.
inline constexpr uint32_t kOptSendFullPath = 0x0001;
inline constexpr uint32_t kOptKeepReceivedPath = 0x0002;
inline constexpr uint32_t kOptRtsWhileWriting = 0x0004;
inline constexpr uint32_t kOptLargeBuffers = 0x8000;

// File events passed to LogFileProc.
enum FileEvent : uint8_t {
    kEvReceiveStart = 0, kEvReceived = 1, kEvReceiveFailed = 2, kEvReceiveSkipped = 3,
    kEvSendStart = 4, kEvSent = 5, kEvSendFailed = 6, kEvSendSkipped = 7,
};

// Status codes the protocols set.
inline constexpr int32_t kStNoMemory = 8;
inline constexpr int32_t kStInternal = 8904;  // a slot the protocol does not provide
inline constexpr int32_t kStWriteFault = 101;
inline constexpr int32_t kStFileNotOpen = 103;
inline constexpr int32_t kStXmInitCancelled = 9901;
inline constexpr int32_t kStCancelRequested = 9902;
inline constexpr int32_t kStDuplicateBlock = 9903;
inline constexpr int32_t kStWrongBlock = 9904;
inline constexpr int32_t kStDirNotFound = 9905;
inline constexpr int32_t kStNoMatchingFiles = 9906;
inline constexpr int32_t kStEndOfFile = 9908;
inline constexpr int32_t kStHandshake = 9909;
inline constexpr int32_t kStFileRenamed = 9910;
inline constexpr int32_t kStFileExists = 9911;
inline constexpr int32_t kStBadDate = 9913;
inline constexpr int32_t kStUnexpectedChar = 9914;
inline constexpr int32_t kStBadCheck = 9915;
inline constexpr int32_t kStNoMask = 9916;
inline constexpr int32_t kStNoFileName = 9917;
inline constexpr int32_t kStFileRejected = 9919;
inline constexpr int32_t kStTooManyErrors = 9920;
inline constexpr int32_t kStNoListEnd = 9921;
inline constexpr int32_t kStZCrcE = 9925;
inline constexpr int32_t kStZCrcW = 9926;
inline constexpr int32_t kStZCrcQ = 9927;
inline constexpr int32_t kStZCrcG = 9928;
inline constexpr int32_t kStZGarbage = 9929;
inline constexpr int32_t kStZSkip = 9930;
inline constexpr int32_t kStZNoSuchFile = 9932;
inline constexpr int32_t kStZNoOverwrite = 9933;
inline constexpr int32_t kStZNoHandshake = 9934;

// Step results.
inline constexpr int kStepBusy = 0;
inline constexpr int kStepWaiting = 1;
inline constexpr int kStepDone = 2;

inline constexpr int32_t kFileBufferSize = 8192;

class ProtocolObj : public RootObj {
public:
    using ShowStatusProcT = std::function<void(ProtocolObj&, bool starting, bool ending)>;
    using NextFileFuncT = std::function<bool(ProtocolObj&, std::string& name)>;
    using LogFileProcT = std::function<void(uint8_t event, ProtocolObj&)>;
    using AcceptFileFuncT = std::function<bool(ProtocolObj&)>;
    using UserStatusProcT = std::function<void(ProtocolObj&)>;

    ~ProtocolObj() override;

    // False when the constructor failed (PortStatus holds the reason).
    bool Ok() const { return ok_; }

    // Slots 1 to 29. A slot that a protocol does not provide reports an
    // internal error (8904) and does nothing else.
    virtual void PrepareTransmit();
    virtual int TransmitStep();
    virtual int32_t Transmit();
    virtual void PrepareReceive();
    virtual int ReceiveStep();
    virtual int32_t Receive();
    virtual int32_t EstimateTime(int64_t bytes);
    virtual void UpdateBlockCheck(uint8_t b);
    virtual void SendBlockCheck();
    virtual bool ReceiveBlockCheck();
    virtual void CancelTransfer();
    virtual int32_t FirstBlockNumber();
    virtual uint8_t HandshakeChar();
    virtual bool ProcessHandshake();
    virtual bool NextFile();
    virtual bool OpenSendFile();
    virtual bool ReadSendBlock(int32_t& count, uint8_t* buffer);
    virtual void CloseSendFile();
    virtual bool GetBlockAck();
    virtual bool SendBlock();
    virtual void SendEot(bool first);
    virtual void SendReplyChar(uint8_t ch);
    virtual bool OpenReceiveFile();
    virtual bool WriteReceiveBlock(int32_t count, const uint8_t* buffer);
    virtual void CloseReceiveFile();
    virtual bool CheckBlock(uint8_t& reply, int32_t& length, uint8_t* block);
    virtual void AbortTransfer();
    virtual void ShowStatus(bool starting, bool ending);
    virtual void BuildFileInfo();

    // Setters (a zero argument of SetHandshakeWait leaves its field alone).
    void SetShowStatusProc(ShowStatusProcT p) { showStatusProc_ = std::move(p); }
    void SetNextFileFunc(NextFileFuncT f) { nextFileFunc_ = std::move(f); }
    void SetFileMask(std::string mask) { fileMask_ = std::move(mask); }
    void SetFileList(std::vector<char> list);
    bool AllocFileList(int32_t size);
    void FreeFileList();
    bool AddToFileList(std::string_view name);
    void SetDestDir(std::string_view dir);
    void SetReceiveFileName(std::string_view name);
    void SetLogFileProc(LogFileProcT p) { logFileProc_ = std::move(p); }
    void SetAcceptFileFunc(AcceptFileFuncT f) { acceptFileFunc_ = std::move(f); }
    void SetUserStatusProc(UserStatusProcT p) { userStatusProc_ = std::move(p); }
    void SetHandshakeWait(int32_t ticks, uint8_t retries);
    void SetOptions(uint32_t options) { options_ = options; }

    // Accessors for the front end.
    std::string GetFileName() const;  // the name part, at most 64 characters
    const std::string& GetPathName() const { return fileName_; }
    int64_t GetFileSize() const { return fileSize_; }
    int64_t GetBytesRemaining() const;
    int64_t GetBytesTransferred() const;
    int32_t GetElapsedTicks() const { return elapsedTicks_; }
    int32_t GetTotalErrors() const { return totalErrors_; }
    uint8_t GetProtocolKind() const { return protocolKind_; }
    int32_t GetBlockSize() const { return blockSize_; }
    uint8_t GetCheckKind() const { return checkKind_; }
    int64_t GetInitialOffset() const { return initialOffset_; }
    int64_t GetFileDate() const { return fileDate_; }
    int32_t Status() const { return status_; }
    // True when the current (or last) received file was created by this run,
    // so a front end may erase it after a failure.
    bool CreatedFile() const { return createdFile_; }
    PortObj* Port() { return port_; }

    void BeginStatus();
    void EndStatus();
    void ResetStats();
    bool CheckUserAbort();

    // Dates: a packed DOS date and time (date in the high word) to seconds
    // since 1970 UTC and back; now in seconds.
    static int64_t DateToUnix(int32_t packed);
    static int32_t UnixToDate(int64_t secs);
    static int64_t CurrentUnixTime();

    // CRC-32 (start 0xFFFFFFFF, not inverted) of the first count bytes of
    // the current file (0: all of it); false with the status set on failure.
    bool FileCrc32(int64_t count, uint32_t& crc);

    // The default NextFileFunc over the file mask, and the walker of the ';'
    // list.
    static bool NextFileFromMask(ProtocolObj& p, std::string& name);
    static bool NextFileFromList(ProtocolObj& p, std::string& name);

    // How the driving loops wait while a step reports waiting: up to ms
    // milliseconds for a byte from the line. The default waits on the
    // session's communication object.
    using LineWaitT = std::function<void(int32_t ms)>;
    void SetLineWait(LineWaitT w) { lineWait_ = std::move(w); }
    void WaitLine(int32_t ms) { lineWait_(ms); }

    // Tunables the front end sets.
    int32_t HandshakeWait = 182;
    uint8_t HandshakeRetries = 10;
    int32_t TransferWait = 1092;
    int32_t StatusInterval = 91;
    uint8_t EotConfirmCount = 1;
    uint8_t ExistsMode = 0;  // 0 refuse, 1 rename with '$', 2 overwrite

protected:
    ProtocolObj(PortObj* port, uint32_t options);

    // Status kept by the protocol; mirrored into PortStatus after each step.
    void SetStatus(int32_t code) { status_ = code; }
    void ClearStatus() { status_ = 0; }
    void PublishStatus();
    void ReportDiskError(int32_t code);
    void LogFile(uint8_t event);

    void CommonTransmitPrep();
    void CommonReceivePrep();
    void SetProtocolActive(bool on);
    void PeriodicStatus();

    // Line helpers.
    bool CharWaiting();
    bool ReadChar(uint8_t& ch);
    void PutLine(const void* data, size_t n);
    void PutLine(std::string_view s) { PutLine(s.data(), s.size()); }
    void PutByte(uint8_t c) { PutLine(&c, 1); }
    int32_t OutUsed();
    int32_t OutFree();
    void FlushIn();
    void FlushOut();

    // The name a received file gets: the sanitised name part of `sent`
    // inside DestDir. False (with a skip) when the name is refused.
    bool ReceivedPath(std::string_view sent, std::string& path);
    // Opens or creates the receive file per ExistsMode (Xmodem and Ymodem).
    bool CreateReceiveFile(int64_t appendAt, bool overwrite);
    void DiscardReceiveFile();
    bool FlushWindow(int64_t count);
    // Writes n bytes at pos: 0, or 101 for a short write or a full disk.
    int32_t WriteAt(int64_t pos, const uint8_t* data, size_t n);

    PortObj* port_;
    bool ok_ = true;
    int32_t status_ = 0;
    uint8_t protocolKind_ = 0;
    int64_t fileSize_ = 0;
    int64_t fileDate_ = 0;  // seconds since 1970 UTC
    bool batchProtocol_ = false;
    uint32_t blockCheck_ = 0;
    uint8_t checkKind_ = kNoCheck;
    int32_t handshakeCount_ = 0;
    int32_t blockSize_ = 128;
    int32_t blockNumber_ = 0;
    uint32_t options_ = 0;
    int64_t initialOffset_ = 0;
    std::string fileName_;
    std::string fileMask_;
    platform::DirSearch search_;
    bool findFirstPending_ = true;
    std::vector<char> fileList_;
    int32_t fileListPos_ = 0;
    std::string destDir_;
    int64_t bytesRemaining_ = 0;
    int64_t bytesTransferred_ = 0;
    int32_t blockErrors_ = 0;
    int32_t totalErrors_ = 0;
    TimerRecord blockTimer_;
    int32_t elapsedTicks_ = 0;
    uint8_t statusNesting_ = 0;
    int32_t charsPerSecond_ = 0;
    int32_t blockOverhead_ = 0;
    int32_t turnaroundMs_ = 0;
    TimerRecord statusTimer_;
    bool forceStatus_ = false;

    // The file.
    int fd_ = -1;
    bool fileOpen_ = false;
    bool createdFile_ = false;
    std::string writePath_;   // where the data goes (a temporary name while overwriting)
    std::vector<uint8_t> fileBuffer_;
    int64_t windowStart_ = 0;
    int64_t windowEnd_ = 0;
    int64_t lastPosition_ = 0;
    int64_t filePosition_ = 0;
    int64_t eofPosition_ = 0;
    bool eofInWindow_ = false;

private:
    ShowStatusProcT showStatusProc_;
    NextFileFuncT nextFileFunc_;
    LogFileProcT logFileProc_;
    AcceptFileFuncT acceptFileFunc_;
    UserStatusProcT userStatusProc_;
    LineWaitT lineWait_;
    bool rtsHeld_ = false;

    int32_t RunLoop(bool transmit);

protected:
    bool Accept() { return acceptFileFunc_ ? acceptFileFunc_(*this) : true; }
};

}  // namespace orv
