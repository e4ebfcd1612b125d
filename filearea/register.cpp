/*
 * Connects the file-area code to its three users: the menu executor by function number, the
 * listing by its two hooks, and the transfer code by its own hook table. It has to run before a
 * menu or transfer needs these functions; until then, the listing's view and edit keys have no
 * effect.
 */
#include "filearea/register.h"

#include "boarddata/exitinfo.h"
#include "filearea/listing.h"
#include "filearea/search.h"
#include "filearea/tagscreen.h"
#include "filearea/uploaddesc.h"
#include "filearea/viewing.h"
#include "session/context.h"
#include "session/menuregistry.h"
#include "transfer/transferhooks.h"

namespace orv {

void RegisterFileAreaFunctions() {
    // Functions 31, 35, 36 and 37 share ListFiles and differ in the search mode, which also
    // decides what the caller is asked first.
    RegisterMenuFunction(30, [](const std::string& data) { ListDirectory(data, false); return '\0'; });
    RegisterMenuFunction(31, [](const std::string& data) { ListFiles(data, kSearchAll, true); return '\0'; });
    RegisterMenuFunction(34, [](const std::string& data) { ViewArchive(data, true, ""); return '\0'; });
    RegisterMenuFunction(35, [](const std::string& data) { ListFiles(data, kSearchText, true); return '\0'; });
    RegisterMenuFunction(36, [](const std::string& data) { ListFiles(data, kSearchName, true); return '\0'; });
    RegisterMenuFunction(37, [](const std::string& data) { ListFiles(data, kSearchNewSince, true); return '\0'; });
    RegisterMenuFunction(38, [](const std::string& data) { ViewTextFile(data, true, ""); return '\0'; });
    RegisterMenuFunction(39, [](const std::string& data) { TypeAreaFile(data); return '\0'; });
    RegisterMenuFunction(71, [](const std::string&) {
        EditTaggedFiles(SessionRecord().User().FileArea(), false, true, false, false);
        return '\0';
    });

    ListingHooks& listing = GetListingHooks();
    listing.ViewFile = [] { ViewFile(); };
    // The last argument tells the tag screen that it was opened from a listing: it then offers no
    // adding and returns at once when nothing is tagged. Menu function 71 passes false there and
    // searches all areas.
    listing.EditTaggedFiles = [](int32_t area) { EditTaggedFiles(area, false, false, false, true); };

    TransferAreaHooks& t = GetTransferAreaHooks();
    t.EditTaggedFiles = EditTaggedFiles;
    t.TagFilesFromList = [](const std::string& spec, bool free) { TagFilesFromList(spec, free); };
    t.ShowTaggedFiles = ShowTaggedFiles;
    t.EnterUploadDescription = EnterUploadDescription;
    t.FindFileRecord = [](bool wild, const std::string& name, int32_t area) { return FindFileRecord(wild, name, area); };
    t.InsertInHdr = InsertInHdr;
}

}  // namespace orv
