#pragma once

// The kernel's rule for symbolic links in a folder every user may write to
// and that is sticky, such as /tmp (fs.protected_symlinks, on by default):
// a link there is followed only when it belongs to the one following it or
// to the folder's owner. Otherwise another user could put a name there that
// leads to any file of ours, and a program that writes "into /tmp" would
// write that file. The kernel keeps the rule for open(); a program that
// reads a link and writes where it leads, as a replacement renamed onto the
// target does, has to keep it itself. No Qt: the simulator shares it. On
// Windows, which has no sticky shared folders, every link may be followed.

#include <string>

namespace session {

// Whether this process may follow the symbolic link at `link` under that
// rule. True as well for a name that is no link, or that cannot be looked at
// (whoever opens it then meets the system's own answer).
bool mayFollowLink(const std::string& link);

// The first link on the way from `path` to the file it names, each link's
// target in turn, that may not be followed; empty when there is none.
std::string linkNotToFollow(const std::string& path);

// The path helpers of every room that follows links itself.

// As many links as the kernel itself follows before it gives up.
constexpr int MaxLinks = 40;

// The folder a file at `path` goes into: "." for a bare name, "/" for a
// name in the root.
std::string folderOf(const std::string& path);

// What follows the last slash of `path`: its name within its folder.
std::string lastPart(const std::string& path);

// Where the symbolic link at `link`, reading `target`, leads: a relative
// target is read from the link's own folder, as the kernel reads it.
std::string linkDestination(const std::string& link, const std::string& target);

}  // namespace session
