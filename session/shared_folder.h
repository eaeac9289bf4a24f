#pragma once

// The kernel's rule for symbolic links in a folder every user may write to
// and that is sticky, such as /tmp (fs.protected_symlinks, on by default):
// a link there is followed only when it belongs to the one following it or
// to the folder's owner. Otherwise another user could put a name there that
// leads to any file of ours, and a program that writes "into /tmp" would
// write that file. The kernel keeps the rule for open(); a program that
// reads a link and writes where it leads, as a replacement renamed onto the
// target does, has to keep it itself. Plain POSIX, no Qt: the simulator
// shares it.

#include <string>

namespace session {

// Whether this process may follow the symbolic link at `link` under that
// rule. True as well for a name that is no link, or that cannot be looked at
// (whoever opens it then meets the system's own answer).
bool mayFollowLink(const std::string& link);

// The first link on the way from `path` to the file it names, each link's
// target in turn, that may not be followed; empty when there is none.
std::string linkNotToFollow(const std::string& path);

}  // namespace session
