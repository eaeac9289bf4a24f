#pragma once

// What qx736-cli shows while a read-out runs, on a terminal only: one line,
// drawn over itself, with the measurements done and in all, the percentage
// and the time left, in fewer words where the terminal is narrow. Redrawn on a steady beat of ten
// times a second, so that a fast line does not spend its time on the terminal; never wider than the
// terminal, since a line that wraps cannot be drawn over and floods the screen instead.

#include "readout.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace cli {

class Progress {
  public:
    static constexpr qint64 RedrawMs = 100;
    // Where the terminal does not say how wide it is.
    static constexpr int DefaultColumns = 80;

    // write: where the bytes go (standard error); nowMs: a clock in
    // milliseconds; columns: the terminal's width now, 0 where it is not
    // known. Nothing is written while disabled.
    Progress(bool enabled, std::function<void(const QByteArray&)> write,
             std::function<qint64()> nowMs, std::function<int()> columns = {});

    void header(int measurements);
    void measured(int done);
    // Any other line, drawn over what stands (the wait of a recording):
    // the first of the forms, longest first, that fits.
    void show(const QStringList& forms) {
        if (enabled_) {
            draw(forms);
        }
    }
    // Takes the line away again, before anything else is written.
    void clear();

    // The first of forms (longest first) that fits in columns, the last
    // column left free, where a terminal would wrap; where none fits, the
    // last one cut, with an ellipsis where it was cut.
    static QString fitted(const QStringList& forms, int columns);

  private:
    void draw(const QStringList& forms);
    int columns() const;

    bool enabled_;
    std::function<void(const QByteArray&)> write_;
    std::function<qint64()> nowMs_;
    std::function<int()> columns_;
    int total_ = 0;
    qint64 startedMs_ = 0;
    qint64 nextMs_ = 0;  // the next beat
    bool drawnOnce_ = false;
    int width_ = 0;  // of what stands on the line now
};

}  // namespace cli
