/*
 * Follows a chain of symbolic links by hand, judging each name before reading where it leads.
 */
#include "shared_folder.h"

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace session {

bool mayFollowLink(const std::string& link) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return true;
    }
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0) {
        return true;
    }
    // Both bits are needed: in a folder of mode 1777 ownership decides, in one of mode 0755 any
    // link passes.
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
        // readlink fails on a name that is no link, which is how a chain normally ends.
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
            return {};
        }
        name = linkDestination(name, std::string(target, static_cast<std::size_t>(n)));
    }
    return {};
}

}  // namespace session
