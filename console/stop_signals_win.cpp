#include "console_stop_signals.h"

#include <QWidget>

// A window program on Windows has no console for Ctrl+C to come from, and
// the system sends it no hang-up or termination signal: nothing to take.
StopSignals::StopSignals(QWidget* window) : QObject(window) {}
StopSignals::~StopSignals() = default;
