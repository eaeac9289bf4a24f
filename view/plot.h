#pragma once

// The picture of one recording: a curve per column against the measurement
// number, a status line with each column's figures, and what lies under the
// cursor. The wheel zooms the time axis, dragging pans it, Shift and
// dragging zooms into the band dragged over, and a double click or Home
// shows the whole recording again.

#include "data_file.h"

#include <QColor>
#include <QWidget>

#include <qcustomplot.h>

class QLabel;

// What is known of a recording beyond its file: the channel of each
// column and the time between two measurements. Empty where nothing is
// known, and the picture is drawn as for any file.
struct Description {
    QList<int> channels;  // the channel (1 to 4) of each column, in order
    int intervalMs = 0;

    bool operator==(const Description& o) const {
        return channels == o.channels && intervalMs == o.intervalMs;
    }
};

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
    bool save(const QString& fileName, QSize size, QString* error);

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
    // The picture drawn as vectors onto a PDF or SVG.
    bool paint(QPaintDevice* device, QSize size);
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
    Description description_;
    bool seconds_ = false;
};
