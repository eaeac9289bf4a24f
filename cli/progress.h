#pragma once

// What qx736-cli shows while a read-out runs, on a terminal only: one line,
// drawn over itself, with the measurements done and in all, the percentage
// and the time left. Drawn at most ten times a second, so that a fast line
// does not spend its time on the terminal.

#include "readout.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace cli {

class Progress {
  public:
    static constexpr qint64 RedrawMs = 100;

    // write: where the bytes go (standard error); nowMs: a clock in
    // milliseconds. Nothing is written while disabled.
    Progress(bool enabled, std::function<void(const QByteArray&)> write,
             std::function<qint64()> nowMs);

    void header(int measurements);
    void measured(int done);
    // Any other line, drawn over what stands (the wait of a recording).
    void show(const QString& text) {
        if (enabled_) {
            draw(text);
        }
    }
    // Takes the line away again, before anything else is written.
    void clear();

  private:
    void draw(const QString& text);

    bool enabled_;
    std::function<void(const QByteArray&)> write_;
    std::function<qint64()> nowMs_;
    int total_ = 0;
    qint64 startedMs_ = 0;
    qint64 drawnMs_ = 0;
    bool drawnOnce_ = false;
    int width_ = 0;  // of what stands on the line now
};

}  // namespace cli
