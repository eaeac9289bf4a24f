#include "shared_folder.h"

#include <climits>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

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

#ifdef _WIN32

// Windows has no shared folders with the sticky bit, nor links that a
// program follows itself: every name is what it is.
bool mayFollowLink(const std::string&) {
    return true;
}

std::string linkNotToFollow(const std::string&) {
    return {};
}

#else

bool mayFollowLink(const std::string& link) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return true;
    }
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0) {
        return true;
    }
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || st.st_uid == ::geteuid() || st.st_uid == folder.st_uid;
}

std::string linkNotToFollow(const std::string& path) {
    std::string name = path;
    for (int i = 0; i <= MaxLinks; ++i) {
        if (!mayFollowLink(name)) {
            return name;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(name.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
            return {};
        }
        name = linkDestination(name, std::string(target, static_cast<std::size_t>(n)));
    }
    return {};
}

#endif

}  // namespace session
