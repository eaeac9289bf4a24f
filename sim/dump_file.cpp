#include "dump_file.h"

#include "shared_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qxsim {

namespace {

using session::folderOf;
using session::lastPart;

// The names a write at `path` passes through: the path itself, then each
// symbolic link's target in turn; the last is where the file is. Empty if
// the links go round in a loop.
std::vector<std::string> namesOnTheWay(const std::string& path) {
    std::vector<std::string> names{path};
    for (int i = 0; i < session::MaxLinks; ++i) {
        char target[PATH_MAX];
        const ssize_t n = readlink(names.back().c_str(), target, sizeof target);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) {
            return names;
        }
        const std::string next(target, static_cast<std::size_t>(n));
        if (next.empty()) {
            return names;
        }
        names.push_back(session::linkDestination(names.back(), next));
    }
    return {};
}

bool sameEntry(const std::string& a, const std::string& b) {
    if (lastPart(a) != lastPart(b)) {
        return false;
    }
    struct stat folderA {};
    struct stat folderB {};
    if (stat(folderOf(a).c_str(), &folderA) != 0 || stat(folderOf(b).c_str(), &folderB) != 0) {
        return a == b;
    }
    return folderA.st_dev == folderB.st_dev && folderA.st_ino == folderB.st_ino;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool dumpGoesThrough(const std::string& dump, const std::string& link) {
    const std::vector<std::string> names = namesOnTheWay(dump);
    for (const std::string& name : names) {
        if (sameEntry(name, link)) {
            return true;
        }
    }
    return names.empty() && sameEntry(dump, link);
}

std::optional<std::string> replaceWhole(const std::string& path, const std::string& text) {
    const std::vector<std::string> names = namesOnTheWay(path);
    if (names.empty()) {
        return std::strerror(ELOOP);
    }
    const std::string& target = names.back();
    // The rename goes where the links lead, past the kernel's own rule for
    // links in shared folders: the simulator keeps it.
    if (const std::string link = session::linkNotToFollow(path); !link.empty()) {
        return link + " is another user's symbolic link in a folder shared by all; not followed";
    }

    // mkstemp makes the file 0600; the dump is meant to be read by others
    // as a file created with the umask would be, or as the old one was.
    const mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat old {};
    if (stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            return target + " is not a regular file";
        }
        mode = old.st_mode & 07777;
    }

    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return std::strerror(errno);
    }
    bool ok = fchmod(fd, mode) == 0 && writeAll(fd, text);
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return std::strerror(error);
    }
    return std::nullopt;
}

}  // namespace qxsim
