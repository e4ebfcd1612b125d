// The download driver: what a caller reaches from the download menu
// functions and the message reader's attachment download. It checks the
// time window and the line speed, lets the caller build the tag list, asks
// the passwords of protected files, enforces the daily kilobyte limit, the
// ratios and the time left, copies files of slow or remote areas to the
// transfer directory, offers the list of descriptions, asks how to proceed
// and hands the batch to a built-in or external protocol. Sent files are
// logged, credited to their uploaders and untagged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/taglist.h"

namespace orv {

// How the download menu is entered: the tagged-files screen's way of
// adding names (disk paths, every area), the given list of files (the menu
// data, or an attachment directory with a mask) tagged first, the screen
// itself, and the given files as free files.
struct DownloadRequest {
    bool pathMode = false;
    bool useAttachList = false;
    bool searchAllAreas = false;
    bool interactive = false;
    bool free = false;
    std::string attachList{};  // the list to tag; "" takes the menu data
};
void DownloadMenu(std::string_view menuData, const DownloadRequest& request);

// Each tag with a password asks for it; wrongly answered files are untagged.
void CheckFilePassword();
// The daily limit, the ratios and the time: true when the download may go
// on (the refusal has been shown).
bool CheckDownloadLimits();
// The protocol question and the transfer; false when the caller went back.
bool DownloadFiles(int32_t& files, int32_t& kbytes);
// At the local console: copies the tagged files to a directory.
bool LocalDownload();
bool LocalDownload(int32_t& files);
// Copies the files of areas marked for it to the transfer directory (FTP
// area paths through the FTP client); their tag's download path is set.
void CopyToTempPath();
// FILE_ID.<node> in the file-database directory: the tagged files and their
// descriptions. False when it could not be made.
bool WriteDescriptionList();
std::string DescriptionListName();
// The caller's counters for one file sent, the file's download count and
// date, and the uploader's credit.
void CreditUploader(const TagRecord& tag);
bool AnyTagSent();
void RemoveSentTags();

}  // namespace orv
