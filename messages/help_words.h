#pragma once

// What the programs' helps say about the system they run on: how a serial
// port is named, where the journal is kept, how a program is stopped and
// what it then returns. The rest of a help is the same everywhere. Each
// text fits 80 columns and ends without a line break.

#include <QString>

namespace messages {

// The --port option's explanation, the lines after "-p, --port GERÄT",
// each but the first indented to the option column. forWindow: the
// console's, which has no list of ports of its own.
QString helpPortOption(bool forWindow);

// The sentence on the journal: where it is kept, and what it holds.
QString helpJournal();

// The command line's statuses for a program stopped from outside.
QString helpStopStatuses();

// The console's paragraph on its exit statuses.
QString helpWindowStatuses();

}  // namespace messages
