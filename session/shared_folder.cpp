#include "shared_folder.h"

namespace session {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string linkDestination(const std::string& link, const std::string& target) {
    if (!target.empty() && target[0] == '/') {
        return target;
    }
    const std::string folder = folderOf(link);
    // A link in the root leads to "/target", not to "//target", which names
    // the same file but reads as a mistake where a message shows it.
    return folder == "." ? target : folder == "/" ? "/" + target : folder + "/" + target;
}

}  // namespace session
