#pragma once

namespace session {

// Outside a login session (root at a console, cron, ssh without a session
// manager) XDG_RUNTIME_DIR is not set. Qt then falls back to runtime-USER
// in the temporary folder and says so on standard error at every start,
// although these programs keep nothing there: Qt only looks in it for a
// sandbox's marker. This names that same folder in the environment first,
// so that Qt takes it without a word; Qt still creates it and checks its
// owner and mode, and warns as before when either is wrong. Leaves a set
// XDG_RUNTIME_DIR alone, and does nothing on Windows, where Qt asks for no
// such variable. Call first thing in main(), before the application object
// and before any thread.
void provideRuntimeDir();

}  // namespace session
