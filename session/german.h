#pragma once

namespace session {

// The operator reads German: Qt's own texts (the buttons of a message box,
// the file dialog, the command-line parser's errors) come from Qt's German
// translations, which Debian ships in qt6-translations-l10n, in the folder
// QLibraryInfo names. Needs the application object; the translation stays
// installed as long as it lives. Returns false where the translation is not
// to be had: the texts are then Qt's English ones, and nothing else fails.
bool installGermanTexts();

}  // namespace session
