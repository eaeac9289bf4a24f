#pragma once

// Where qx736-sim's dump goes and how it is written: always as a whole, so a
// reader never sees half of it, and never onto something that is not a dump.

#include <optional>
#include <string>

namespace qxsim {

// Whether the dump at `dump` would be written through the directory entry
// `link`: the same name in the same folder, however spelled, or a symbolic
// link on the dump's way that is it. The link then leads to the device, and
// the dump would be written onto the line.
bool dumpGoesThrough(const std::string& dump, const std::string& link);

// Replaces the file at `path`, or where its symbolic links lead, with `text`:
// written to a uniquely named temporary file in the same folder, then renamed
// over it. The file keeps its mode; a new one gets the one the umask gives.
// Something there that is not a regular file is left alone. Returns nothing
// on success, else why not, mostly in the system's words.
std::optional<std::string> replaceWhole(const std::string& path, const std::string& text);

}  // namespace qxsim
