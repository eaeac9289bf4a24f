#include "shared_folder.h"

namespace session {

// Windows has no shared folders with the sticky bit, nor links that a
// program follows itself: every name is what it is.
bool mayFollowLink(const std::string&) {
    return true;
}

std::string linkNotToFollow(const std::string&) {
    return {};
}

}  // namespace session
