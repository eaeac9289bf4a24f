#pragma once

#include <QObject>

class QWidget;

// While it lives, SIGINT, SIGTERM and SIGHUP close the window as its close
// button would: a running read-out stops after the current measurement and
// leaves the earlier data file as it was, with no temporary file beside it,
// and the serial line is closed once. A message box that is up is closed
// first, the start-up one too, so that the program ends instead of opening
// its window after OK. Without it, Ctrl-C in the terminal or a
// session's logout killed the console in the middle of a read-out. Does
// nothing on Windows, where no such signal reaches a window program.
class StopSignals : public QObject {
  public:
    explicit StopSignals(QWidget* window);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    // Whether the signals were taken, and are to be given back as they were.
    bool catching_ = false;
};
