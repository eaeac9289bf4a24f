#pragma once

// What the logger is doing, as the journal tells it, on a line below the
// plot: its set-up after a transfer, a countdown while a recording runs,
// what was read after a read-out. The viewer has no line of its own to the
// logger; the journal is what the console and qx736-cli wrote of it.

#include "journal.h"

#include <QDateTime>
#include <QLabel>
#include <QString>
#include <QTimer>

class QMainWindow;

namespace loggerstatus {

// The line for what the journal knows at `now`; empty where it knows
// nothing.
QString text(const journal::Knowledge& known, const QDateTime& now);

// The logger the journal heard of last, the one the operator works with
// now: its device and the instance that tells it from an earlier logger
// under the same name (a simulator on a reused pseudo-terminal). Empty
// when the journal holds no entry.
struct Heard {
    QString device;
    QString instance;
};
Heard lastHeard(const QList<journal::Entry>& entries);

}  // namespace loggerstatus

// The line itself, read again from the journal once a second, so that a
// countdown runs and a transfer or a read-out shows within a second.
class LoggerStatus : public QLabel {
    Q_OBJECT
  public:
    static constexpr int RefreshMs = 1000;

    explicit LoggerStatus(QWidget* parent = nullptr,
                          const QString& journalFolder = journal::defaultFolder());

    // Puts one into the window's status bar, shown only while it says
    // something.
    static LoggerStatus* attachTo(QMainWindow* window);

    // Reads the journal now.
    void refresh();

  signals:
    void changed(const QString& text);

  private:
    journal::Journal journal_;
    QTimer timer_;
};
