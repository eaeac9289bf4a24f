#include "standard_descriptors.h"

namespace session {

// The serial port is a handle of the system's own here (CreateFile), not one
// of the C library's descriptors: it cannot come to stand for standard
// error, and there is nothing to fill.
bool fillStandardDescriptors() {
    return true;
}

}  // namespace session
