/*
 * Runs one file step in a loop of up to seven tries, collecting the object's error after each try
 * and stopping at the first 0; otherwise the last try's code goes back to the caller. An open
 * turns a lasting failure into the fatal report only on request, whereas a close that still fails
 * with a positive code is fatal by itself. The overloads on the holder add a null test and then
 * use the same loops.
 */
#include "core/fileretry.h"

#include <cstdio>
#include <string>

#include "core/filehelpers.h"
#include "core/filehooks.h"
#include "core/progstate.h"
#include "platform/exitproc.h"
#include "platform/fileerrors.h"
#include "platform/files.h"

namespace orv {

namespace pf = orv::platform;

namespace {

constexpr int kAttempts = FileRetries + 1;

bool BlankName(std::string_view name) {
    // The cast matters where char is signed: codes above 127 would be negative there and count as
    // blank. An empty name never enters the loop and so is blank too.
    for (char c : name)
        if (static_cast<unsigned char>(c) > 32) return false;
    return true;
}

}  // namespace

int32_t OpenFileRetry(std::unique_ptr<FileObj>& F, std::string_view Name, int32_t RecSize,
                      int32_t Mode, bool Create, bool Report) {
    if (BlankName(Name)) return pf::kErrFileNotFound;
    F = std::make_unique<FileObj>();
    F->Assign(Name);
    int32_t err = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        F->Mode = Mode;
        F->Open(RecSize);
        err = F->TakeError();
        // Create only a file that is really missing, and never truncate one
        // that appeared in the meantime.
        if (Create && err != 0 && (err == pf::kErrFileNotFound || !FileExist(Name))) {
            F->CreateIfMissing(RecSize);
            err = F->TakeError();
        }
        if (err == 0) break;
    }
    // ReportFileError does not return, so a non-zero code reaches the caller only when Report is
    // false.
    if (err != 0 && Report) ReportFileError("Unable to open file.", Name, err);
    return err;
}

int32_t BlockReadRetry(FileObj& F, void* Buffer, int32_t Count) {
    int32_t err = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int32_t got = F.BlkRead(Buffer, Count);
        // Zero records is made an error so that the loop tries again. A read of 3 records out of
        // 10 ends the loop with 0, and the caller is not told the count.
        if (got == 0 && Count > 0) F.SetError(pf::kErrNothingRead);
        err = F.TakeError();
        if (err == 0) break;
    }
    return err;
}

int32_t BlockWriteRetry(FileObj& F, const void* Buffer, int32_t Count) {
    int32_t err = 0;
    // Taken before the first try, because a short write may already have moved the position by the
    // time a retry is needed.
    int64_t start = F.BytePos();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) F.SetBytePos(start);  // a retry rewrites the whole block
        int32_t put = F.BlkWrite(Buffer, Count);
        // A short count must fail even when the system gave no code, hence the write fault as a
        // substitute. With Count 0 only the system's own code can make the try fail.
        if (Count > 0 && put < Count)
            F.SetError(F.LastIoError != 0 ? F.LastIoError : pf::kErrWriteFault);
        else if (F.LastIoError != 0)
            F.SetError(F.LastIoError);
        err = F.TakeError();
        if (err == 0) break;
    }
    return err;
}

int32_t SeekRetry(FileObj& F, int32_t RecNo) {
    int32_t err = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        F.Seek(RecNo);
        err = F.TakeError();
        if (err == 0) break;
    }
    return err;
}

int32_t BlockReadRetry(std::unique_ptr<FileObj>& F, void* Buffer, int32_t Count) {
    return F ? BlockReadRetry(*F, Buffer, Count) : int32_t(pf::kErrInvalidHandle);
}

int32_t BlockWriteRetry(std::unique_ptr<FileObj>& F, const void* Buffer, int32_t Count) {
    return F ? BlockWriteRetry(*F, Buffer, Count) : int32_t(pf::kErrInvalidHandle);
}

int32_t SeekRetry(std::unique_ptr<FileObj>& F, int32_t RecNo) {
    return F ? SeekRetry(*F, RecNo) : int32_t(pf::kErrInvalidHandle);
}

void CloseFileRetry(std::unique_ptr<FileObj>& F) {
    if (!F || F->Name.empty()) return;
    int32_t err = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        F->Close();
        err = F->TakeError();
        if (err == 0) break;
    }
    if (err > 0) ReportFileError("Unable to close", F->Name, err);
    F.reset();
}

void ReportFileError(std::string_view Msg, std::string_view FileName, int32_t ErrorNo) {
    FileReportHooks h = GetFileReportHooks();
    std::string file(FileName);
    h.log('!', std::string(Msg) + " \"" + file + "\"");
    h.log('!', "Last error: " + h.errorText(ErrorNo));
    h.log('!', "Terminated Orvane/OS2");
    h.prepareConsole();
    h.consoleLine("\xFE Error #" + std::to_string(ErrorNo) + " occured while accessing " + file);
    h.consoleLine("\xFE " + std::string(Msg));
    h.finishConsole();
    // A fatal error never ends the program with success.
    int code = defExitCode.load();
    if (code == 0) code = 255;
    h.exitProgram(code);
    // Reached only if the exit hook returns; this function is declared never to return, so it
    // needs an ending of its own.
    pf::ProgramExit(code);
}

}  // namespace orv
