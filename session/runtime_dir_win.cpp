#include "runtime_dir.h"

namespace session {

// XDG_RUNTIME_DIR is the free desktops' variable: Qt on Windows neither
// reads it nor warns without it, so there is nothing to provide.
void provideRuntimeDir() {}

}  // namespace session
