#include "filearea/register.h"

#include "filearea/listing.h"
#include "filearea/search.h"
#include "session/menuregistry.h"

namespace orv {

void RegisterFileAreaFunctions() {
    RegisterMenuFunction(30, [](const std::string& data) { ListDirectory(data, false); return '\0'; });
    RegisterMenuFunction(31, [](const std::string& data) { ListFiles(data, kSearchAll, true); return '\0'; });
    RegisterMenuFunction(35, [](const std::string& data) { ListFiles(data, kSearchText, true); return '\0'; });
    RegisterMenuFunction(36, [](const std::string& data) { ListFiles(data, kSearchName, true); return '\0'; });
    RegisterMenuFunction(37, [](const std::string& data) { ListFiles(data, kSearchNewSince, true); return '\0'; });
}

}  // namespace orv
