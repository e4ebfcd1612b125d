#include "transfer/register.h"

#include "core/strings.h"
#include "session/context.h"
#include "session/menuregistry.h"
#include "transfer/download.h"
#include "transfer/frontend.h"
#include "transfer/upload.h"

namespace orv {

void RegisterTransferFunctions() {
    // Download variants, by how the tag list is built first: 32 the
    // tagged-files screen over the given area; 55 the same searching every
    // area; 59 names as disk paths; 48 the files the data names, free with
    // "/FREE".
    RegisterMenuFunction(32, [](const std::string& data) {
        DownloadMenu(data, {.interactive = true});
        return '\0';
    });
    RegisterMenuFunction(55, [](const std::string& data) {
        DownloadMenu(data, {.searchAllAreas = true, .interactive = true});
        return '\0';
    });
    RegisterMenuFunction(59, [](const std::string& data) {
        DownloadMenu(data, {.pathMode = true, .interactive = true});
        return '\0';
    });
    RegisterMenuFunction(48, [](const std::string& data) {
        std::string spec = data;
        const bool free = PosNoCase("/FREE", spec) > 0;
        if (std::size_t p = PosNoCase("/FREE", spec); p > 0) spec.erase(p - 1, 5);
        DownloadMenu(data, {.useAttachList = true, .free = free, .attachList = TrimStr(spec)});
        return '\0';
    });
    RegisterMenuFunction(33, [](const std::string& data) {
        UploadMenu(data, {});
        return '\0';
    });
    TransferHooks& h = GetTransferHooks();
    h.CreditUploader = [](const TagRecord& tag) { CreditUploader(tag); };
    // A caller with transfer priority finishes his transfer past his time.
    h.TimeUp = [] { return TimeLeft() <= 0 && !CurrentUser().TransferPriority(); };
    h.RefreshStatusBar = [] { Session().Console().ShowStatusBar(99); };
}

}  // namespace orv
