#include "platform/files/ProtectedStore.h"

namespace qelvo::platform::files {

std::string ProtectedPlace(const ProtectedFile& file) {
    const std::string folder = ConfigFolder();
    return folder.empty() ? std::string() : folder + "/" + std::string(file.name);
}

Done StoreProtected(const ProtectedFile& file, std::string_view bytes) {
    const std::string place = ProtectedPlace(file);
    if (place.empty())
        return {.ok = false, .missing = false, .problem = "the home folder is unknown (HOME)"};
    if (Done folder = MakePrivateFolder(ConfigFolder()); !folder.ok)
        return folder;
    return ReplaceContent(place, std::string(bytes));
}

Content LoadProtected(const ProtectedFile& file) {
    const std::string place = ProtectedPlace(file);
    if (place.empty())
        return {.done = {.ok = false, .missing = true, .problem = "the home folder is unknown"},
                .bytes = {}};
    return ReadOwnFile(place, file.maxBytes);
}

Done RemoveProtected(const ProtectedFile& file) {
    const std::string place = ProtectedPlace(file);
    return place.empty() ? Done{} : RemoveFile(place);
}

}  // namespace qelvo::platform::files
