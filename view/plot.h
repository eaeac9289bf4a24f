#pragma once

// The picture of one recording: a curve per column against the measurement
// number, a status line with each column's figures, and what lies under the
// cursor. The wheel zooms the time axis, dragging pans it, Shift and
// dragging zooms into the band dragged over, and a double click or Home
// shows the whole recording again.

#include "channels.h"
#include "data_file.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <qcustomplot.h>

class QLabel;
class QSaveFile;

// What is known of a recording beyond its file: the channel of each
// column, the time between two measurements, when and on which logger it
// was recorded, and how its logger's channels are set up. Empty where
// nothing is known, and the picture is drawn as for any file: raw counts
// against measurement numbers.
struct Description {
    QList<int> channels;  // the channel (1 to 4) of each column, in order
    int intervalMs = 0;
    QDateTime start;                 // the first measurement, where known
    QString device;                  // the logger's device key
    QList<channels::Channel> setup;  // one per column where known; empty: raw counts

    bool operator==(const Description& o) const {
        return channels == o.channels && intervalMs == o.intervalMs && start == o.start &&
               device == o.device && setup == o.setup;
    }
};

// Whether a channel's values are more than its raw counts: calibrated, or
// given a unit.
bool channelInUnits(const channels::Channel& channel);

// Whether a picture or report may be written to fileName: not through
// another user's link in a shared folder, not onto a FIFO, device or
// folder, not over a write-protected file. False with `error` set.
// dataFile, where given, is never replaced: not under its own name, nor
// through a link or another spelling of its path.
bool mayReplace(const QString& fileName, QString* error, const QString& dataFile = QString());
// Completes a save into `file`, open for writing, of what was `drawn` (or
// not): renamed onto its name only when every byte reached the disk; false
// with `error` set, and the name left as it was, otherwise.
bool finishSaving(QSaveFile& file, bool drawn, QString* error);

// The plotting library's widget with the two things the viewer adds to it:
// the left button pans or, with Shift, draws the rubber band; and a signal
// after each time it has been painted on the screen.
class PlotCanvas : public QCustomPlot {
    Q_OBJECT
  public:
    using QCustomPlot::QCustomPlot;

  signals:
    void painted();
    void left();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class Plot : public QWidget {
    Q_OBJECT
  public:
    explicit Plot(QWidget* parent = nullptr);

    // A new recording: its curves replace the old ones, the whole of it shown.
    void showRecording(const QString& fileName, const datafile::Recording& recording,
                       const Description& description = {});
    // The time axis in seconds from the first measurement, where the
    // interval is known; in measurements otherwise.
    void setTimeInSeconds(bool seconds);
    bool canShowSeconds() const { return description_.intervalMs > 0; }
    bool showsSeconds() const;
    // The name of column c as the legend, the status line and the cursor
    // show it.
    QString columnName(int c) const;
    // Column c's unit; empty for raw counts or where none is set.
    QString columnUnit(int c) const;
    // Whether column c is shown in a unit or calibrated, not as raw counts.
    bool columnInUnits(int c) const;
    // Column c's sample i as the curve shows it: in its unit, or the count.
    double columnValue(int c, double raw) const;
    // A value of column c as text, with the column's decimals and unit.
    QString valueText(int c, double value, int moreDecimals = 0) const;
    // The axis column c's curve is drawn against: one per unit.
    QCPAxis* valueAxisOf(int c) const;
    // Whether the curves are in units: some channel is calibrated.
    bool inUnits() const;
    const Description& description() const { return description_; }
    // No file yet: no curves, and a note saying so in the middle.
    void showNoData(const QString& fileName);
    // No curves, and the status line saying why.
    void showNothing(const QString& status);
    // A file that could not be shown: the message above the picture, which
    // keeps what it showed. An empty text takes the message away.
    void showProblem(const QString& message);
    void showWhole();

    // The picture without the status lines, in the format the name's suffix
    // says (png, svg, pdf), width × height pixels (points for a PDF). What the
    // name held before stays as it was unless the whole picture is written.
    // dataFile, where given, is never replaced (see mayReplace).
    bool save(const QString& fileName, QSize size, QString* error,
              const QString& dataFile = QString());

    static QColor colour(int column);
    PlotCanvas* canvas() const { return canvas_; }
    QString statusText() const;
    QString problemText() const;
    QString cursorText() const;
    // The lines themselves, to see how they show their text.
    const QLabel* statusLine() const { return status_; }
    const QLabel* problemLine() const { return problem_; }
    // The x range that shows the whole recording.
    QCPRange wholeRange() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
  public:
    // The picture drawn as vectors with a painter already begun, at its
    // origin: the PDF and SVG exports and the report's page.
    void paintOnto(QCPPainter* painter, QSize size);

  private:
    // The picture drawn as vectors onto a PDF or SVG.
    bool paint(QPaintDevice* device, QSize size);
    void setUpValueAxes();
    void keepInRecording(const QCPRange& range);
    void showCursor(QMouseEvent* event);
    void hideCursor();
    void setStatus(const QString& text, const QString& html);

    PlotCanvas* canvas_;
    QCPItemText* note_;
    QCPItemStraightLine* cursorLine_;
    QLabel* problem_;
    QLabel* status_;
    QLabel* cursor_;
    QString statusText_;
    int measurements_ = 0;
    int columns_ = 0;
    Description description_;
    bool seconds_ = true;
    QList<QCPAxis*> unitAxes_;  // beyond the two every plot has
    QString rawNote_;
};
