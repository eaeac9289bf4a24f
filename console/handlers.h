#pragma once

// The window's two larger commands: they read the controls, call the
// procedure, and show what came back.

#include "controls.h"
#include "failure.h"
#include "readout.h"
#include "transfer.h"

#include <QString>

#include <functional>
#include <optional>

// "Übertragen": reads the count, the channels and the interval from the
// controls, has them corrected and sent, and shows the values the logger was
// given. A failure is NotSent: the line was not open afterwards.
std::optional<procedures::Failure> transferConfiguration(const Controls& c,
                                                         procedures::Transferred* sent = nullptr);

// Before "Übertragen": the count box's text holds a point or a comma where
// a whole number belongs ("1.500", a German 1500 that the box's parse reads
// as 1.5; "100,5", read as 100). Then the question to ask, naming what the
// logger would get; nothing when the count is a whole number as typed.
struct CountQuestion {
    QString question;
    QString detail;
};
std::optional<CountQuestion> countQuestion(const Controls& c);

// "Auslesen": fetches the recording into the data file named in Text1,
// showing the total in Label1 and the progress in HScroll1, with the
// window's events processed once per measurement. keepGoing is asked after
// every measurement; false ends the read-out early, leaving the file
// untouched and returning no failure.
procedures::ReadoutResult readOut(const Controls& c, const std::function<bool()>& keepGoing);
