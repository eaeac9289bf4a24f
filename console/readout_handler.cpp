#include "handlers.h"

#include "numbers.h"
#include "readout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

namespace {

int progressValue(double measurements) {
    return static_cast<int>(numbers::roundHalfEven(measurements / 2));
}

// The read-out as the window shows it: the total in Label1, the progress in
// HScroll1, and the window's events once per measurement, so that it
// repaints and answers while the read-out runs.
//
// The bar takes its value after every line, but drawing it that often costs
// more than reading the line on a fast link, and no screen shows it: the bar
// is drawn at most every RepaintIntervalMs, and in its final state at the end.
class WindowProgress final : public procedures::ReadoutObserver {
  public:
    WindowProgress(const Controls& c, const std::function<bool()>& keepGoing)
        : c_(c), keepGoing_(keepGoing) {}
    ~WindowProgress() override { c_.HScroll1->setUpdatesEnabled(true); }
    WindowProgress(const WindowProgress&) = delete;
    WindowProgress& operator=(const WindowProgress&) = delete;

    void header(int measurements, int channels) override {
        c_.Label1->setText(numbers::signColumn(static_cast<double>(measurements) * channels));
        c_.HScroll1->setMaximum(progressValue(measurements));
        c_.HScroll1->setUpdatesEnabled(false);
        sinceDrawn_.start();
    }

    bool measured(int done) override {
        c_.HScroll1->setValue(progressValue(done));
        if (sinceDrawn_.hasExpired(RepaintIntervalMs)) {
            c_.HScroll1->setUpdatesEnabled(true);
            c_.HScroll1->repaint();
            c_.HScroll1->setUpdatesEnabled(false);
            sinceDrawn_.restart();
        }
        QCoreApplication::processEvents();
        return keepGoing_();
    }

  private:
    static constexpr qint64 RepaintIntervalMs = 100;
    const Controls& c_;
    const std::function<bool()>& keepGoing_;
    QElapsedTimer sinceDrawn_;
};

}  // namespace

procedures::ReadoutResult readOut(const Controls& c, const std::function<bool()>& keepGoing) {
    // Nothing runs between here and the file's creation that could change
    // the name: the header's exchange processes no window events.
    WindowProgress progress(c, keepGoing);
    return procedures::readOut(c.Text1->text(), progress);
}
