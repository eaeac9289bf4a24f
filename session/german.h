#pragma once

#include <QString>

namespace session {

// The operator reads German: Qt's own texts (the buttons of a message box,
// the file dialog, the command-line parser's errors) come from Qt's German
// translations, which Debian ships in qt6-translations-l10n, in the folder
// QLibraryInfo names. Needs the application object; the translation stays
// installed as long as it lives. Returns false where the translation is not
// to be had: the texts are then Qt's English ones, and nothing else fails.
bool installGermanTexts();

// A usage error as every program of ours words it: the program's name and
// what was wrong on one line, where to find the help on the next.
QString usageErrorText(const QString& program, const QString& message);

}  // namespace session
