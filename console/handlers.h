#pragma once

#include "controls.h"
#include "messages.h"

#include <functional>
#include <optional>

// "Übertragen": corrects the operator's count and interval to what the logger
// can hold, shows the corrected values and sends the configuration.
void transferConfiguration(const Controls& c);

// "Auslesen": fetches the recording and writes it to the data file named in
// Text1. A name that cannot take the file is refused before anything is sent.
// The file is replaced only when every measurement arrived and was written,
// keeping the old file's mode and, as root, its owner; otherwise it stays as
// it was and the returned message says why.
// keepGoing is asked after every measurement; false ends the read-out early,
// leaving the file untouched and returning no message.
std::optional<messages::Message> readOut(const Controls& c, const std::function<bool()>& keepGoing);
