#include "plot.h"

#include "shared_folder.h"
#include "texts.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfWriter>
#include <QSaveFile>
#ifndef QX_NO_SVG
#include <QSvgGenerator>
#endif
#include <QVBoxLayout>

namespace {

// Four hues far apart, told apart also in lines of one pixel.
const QColor Colours[datafile::MaxColumns] = {
    QColor(0x1f, 0x5f, 0xbf),  // blue
    QColor(0xe0, 0x80, 0x00),  // orange
    QColor(0x2a, 0x9d, 0x2a),  // green
    QColor(0xc0, 0x28, 0x7a),  // magenta
};

// Zooming in stops at a few measurements across the plot.
constexpr double NarrowestRange = 4;

const char* const CursorLayer = "overlay";

// An axis of raw counts: a byte's range, with its ends and quarters marked.
void showCounts(QCPAxis* axis, const QString& label) {
    axis->setLabel(label);
    auto ticks = QSharedPointer<QCPAxisTickerText>::create();
    for (const int v : {0, 64, 128, 192, 255}) {
        ticks->addTick(v, QString::number(v));
    }
    axis->setTicker(ticks);
    // Curves at 0 or 255 stay visible instead of lying on the frame.
    axis->setRange(-3, 258);
}

// Measurement numbers are whole: no ticks between two of them.
class MeasurementTicker : public QCPAxisTicker {
  protected:
    double getTickStep(const QCPRange& range) override {
        return std::max(1.0, QCPAxisTicker::getTickStep(range));
    }
    int getSubTickCount(double tickStep) override {
        return tickStep < 5 ? 0 : QCPAxisTicker::getSubTickCount(tickStep);
    }
};

// Ticks at whole seconds (or tenths, or minutes' worth), placed on the
// measurement they fall on: measurement 1 is at 0 s, measurement i at
// (i - 1) x interval. The curves stay in measurements, so the cursor and
// the zoom are the same in both.
class SecondsTicker : public QCPAxisTicker {
  public:
    explicit SecondsTicker(int intervalMs) : intervalMs_(intervalMs) { setTickOrigin(1); }

  protected:
    double getTickStep(const QCPRange& range) override {
        const double perSecond = 1000.0 / intervalMs_;
        const double seconds = QCPAxisTicker::getTickStep(QCPRange(0, range.size() / perSecond));
        return std::max(1.0 / perSecond, seconds) * perSecond;
    }
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override {
        Q_UNUSED(formatChar)
        Q_UNUSED(precision)
        const double seconds = (tick - 1) * intervalMs_ / 1000.0;
        return locale.toString(seconds, 'g', 6);
    }

  private:
    int intervalMs_;
};

}  // namespace

bool channelInUnits(const channels::Channel& channel) {
    return !channel.unit.isEmpty() || !(channel.calibration == channels::Raw);
}

void PlotCanvas::mousePressEvent(QMouseEvent* event) {
    // The rubber band and panning both want the left button: Shift chooses.
    setSelectionRectMode(event->modifiers() & Qt::ShiftModifier ? QCP::srmZoom : QCP::srmNone);
    QCustomPlot::mousePressEvent(event);
}

void PlotCanvas::paintEvent(QPaintEvent* event) {
    QCustomPlot::paintEvent(event);
    emit painted();
}

void PlotCanvas::leaveEvent(QEvent* event) {
    QCustomPlot::leaveEvent(event);
    emit left();
}

Plot::Plot(QWidget* parent)
    : QWidget(parent),
      canvas_(new PlotCanvas(this)),
      problem_(new QLabel(this)),
      status_(new QLabel(this)),
      cursor_(new QLabel(this)) {
    setFocusPolicy(Qt::StrongFocus);
    canvas_->setFocusPolicy(Qt::NoFocus);

    canvas_->xAxis->setLabel(texts::measurementAxis());
    canvas_->xAxis->setTicker(QSharedPointer<MeasurementTicker>::create());
    showCounts(canvas_->yAxis, texts::valueAxis());
    canvas_->xAxis2->setVisible(true);
    canvas_->xAxis2->setTicks(false);
    canvas_->yAxis2->setVisible(true);
    canvas_->yAxis2->setTicks(false);

    // The legend in one row above the plot, where it hides no curve.
    canvas_->legend->setVisible(true);
    canvas_->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    canvas_->legend->setBorderPen(Qt::NoPen);
    canvas_->axisRect()->insetLayout()->take(canvas_->legend);
    // Empty cells either side take the width the legend does not need, so
    // that its entries stay together in the middle.
    auto* legendRow = new QCPLayoutGrid;
    canvas_->plotLayout()->insertRow(0);
    canvas_->plotLayout()->addElement(0, 0, legendRow);
    canvas_->plotLayout()->setRowStretchFactor(0, 0.001);
    legendRow->addElement(0, 0, new QCPLayoutElement(canvas_));
    legendRow->addElement(0, 1, canvas_->legend);
    legendRow->addElement(0, 2, new QCPLayoutElement(canvas_));
    legendRow->setColumnStretchFactors({1, 0.001, 1});
    canvas_->legend->setMargins(QMargins(0, 4, 0, 0));

    for (int c = 0; c < datafile::MaxColumns; ++c) {
        QCPGraph* graph = canvas_->addGraph();
        graph->setName(texts::column(c));
        // A pen of one pixel: a wider one costs the raster engine a stroker
        // pass that takes seconds for 15000 points instead of milliseconds.
        graph->setPen(QPen(Colours[c], 1));
        graph->removeFromLegend();
    }

    note_ = new QCPItemText(canvas_);
    note_->position->setType(QCPItemPosition::ptAxisRectRatio);
    note_->position->setCoords(0.5, 0.5);
    note_->setFont(QFont(font().family(), font().pointSize() * 3 / 2));
    note_->setColor(Qt::darkGray);
    note_->setVisible(false);

    // The cursor's line has a layer of its own, so that following the mouse
    // redraws only that layer and not every curve.
    canvas_->layer(CursorLayer)->setMode(QCPLayer::lmBuffered);
    cursorLine_ = new QCPItemStraightLine(canvas_);
    cursorLine_->setLayer(CursorLayer);
    cursorLine_->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    cursorLine_->setClipToAxisRect(true);
    cursorLine_->setVisible(false);

    canvas_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    canvas_->axisRect()->setRangeDrag(Qt::Horizontal);
    canvas_->axisRect()->setRangeZoom(Qt::Horizontal);
    canvas_->axisRect()->setRangeZoomAxes(canvas_->xAxis, nullptr);
    canvas_->setNoAntialiasingOnDrag(true);
    connect(canvas_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &Plot::keepInRecording);
    connect(canvas_, &QCustomPlot::mouseDoubleClick, this, &Plot::showWhole);
    connect(canvas_, &QCustomPlot::mouseMove, this, &Plot::showCursor);
    connect(canvas_, &PlotCanvas::left, this, &Plot::hideCursor);
    canvas_->setMouseTracking(true);

    // A file's name is shown as it was typed: the problem line and the
    // cursor's line are plain text, whatever they hold, and the status line,
    // which colours each column's figures, always HTML with every piece of
    // text in it escaped. Left to guess, a label would take a name with
    // "<b>" for markup, or show "&amp;" for a "&" it was given escaped.
    problem_->setTextFormat(Qt::PlainText);
    cursor_->setTextFormat(Qt::PlainText);
    status_->setTextFormat(Qt::RichText);
    problem_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold; padding: 2px"));
    problem_->setWordWrap(true);
    problem_->setVisible(false);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setWordWrap(true);
    // The hint is longer than a narrow window is wide, as make run opens it
    // beside the console: it wraps instead of widening the window.
    cursor_->setWordWrap(true);
    cursor_->setText(texts::hint());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(problem_);
    layout->addWidget(canvas_, 1);
    layout->addWidget(cursor_);
    layout->addWidget(status_);
}

QColor Plot::colour(int column) {
    return Colours[column];
}

QString Plot::columnName(int c) const {
    if (c < description_.setup.size() && !description_.setup[c].name.isEmpty()) {
        return description_.setup[c].name;
    }
    // A file nobody vouches for is numbered as its columns stand.
    return texts::channel(c < description_.channels.size() ? description_.channels[c] : c + 1);
}

bool Plot::columnInUnits(int c) const {
    return c < description_.setup.size() && channelInUnits(description_.setup[c]);
}

QString Plot::columnUnit(int c) const {
    return c < description_.setup.size() ? description_.setup[c].unit : QString();
}

double Plot::columnValue(int c, double raw) const {
    return c < description_.setup.size()
               ? channels::calibrated(description_.setup[c].calibration, raw)
               : raw;
}

QString Plot::valueText(int c, double value, int moreDecimals) const {
    const int decimals =
        (c < description_.setup.size() ? description_.setup[c].decimals : 0) + moreDecimals;
    return texts::valueWithUnit(QLocale().toString(value, 'f', decimals), columnUnit(c));
}

bool Plot::inUnits() const {
    return std::any_of(description_.setup.begin(), description_.setup.end(), channelInUnits);
}

QCPAxis* Plot::valueAxisOf(int c) const {
    return canvas_->graph(c)->valueAxis();
}

bool Plot::showsSeconds() const {
    return seconds_ && canShowSeconds();
}

void Plot::setTimeInSeconds(bool seconds) {
    seconds_ = seconds;
    if (showsSeconds()) {
        canvas_->xAxis->setLabel(texts::secondsAxis());
        canvas_->xAxis->setTicker(QSharedPointer<SecondsTicker>::create(description_.intervalMs));
    } else {
        canvas_->xAxis->setLabel(texts::measurementAxis());
        canvas_->xAxis->setTicker(QSharedPointer<MeasurementTicker>::create());
    }
    canvas_->replot();
}

void Plot::showRecording(const QString& fileName, const datafile::Recording& recording,
                         const Description& description) {
    measurements_ = recording.measurements;
    const int columns = int(recording.columns.size());
    columns_ = columns;
    // A description that does not fit the file describes another one.
    description_ = description.channels.size() == columns ? description : Description{};
    if (description_.setup.size() != columns) {
        description_.setup.clear();
    }
    for (int c = 0; c < datafile::MaxColumns; ++c) {
        canvas_->graph(c)->setName(texts::named(columnName(c), columnUnit(c)));
    }
    setTimeInSeconds(seconds_);
    QStringList parts{texts::measurements(fileName, measurements_)};
    // On the screen each column's figures come with its colour and break
    // onto the next line only as a whole.
    QStringList shown{parts[0].toHtmlEscaped()};
    for (int c = 0; c < datafile::MaxColumns; ++c) {
        QCPGraph* graph = canvas_->graph(c);
        if (c >= columns) {
            graph->data()->clear();
            graph->removeFromLegend();
            continue;
        }
        const QVector<quint8>& samples = recording.columns[c];
        QVector<QCPGraphData> points(samples.size());
        for (int i = 0; i < samples.size(); ++i) {
            points[i] = QCPGraphData(i + 1, columnValue(c, samples[i]));
        }
        graph->data()->set(points, true);
        graph->addToLegend();
        // The calibration is a straight line: the lowest and highest count
        // give the extreme values (swapped where it falls), the mean count
        // the mean value.
        const datafile::Figures f = datafile::figures(samples);
        const double atMin = columnValue(c, f.min);
        const double atMax = columnValue(c, f.max);
        const double mean = columnValue(c, f.mean);
        parts << texts::figures(columnName(c), valueText(c, std::min(atMin, atMax)),
                                valueText(c, std::max(atMin, atMax)), valueText(c, mean, 1));
        shown << QStringLiteral("<span style=\"color:%1\">\u25a0</span>&nbsp;%2")
                     .arg(Colours[c].name(), parts.last().toHtmlEscaped().replace(
                                                 QLatin1Char(' '), QStringLiteral("&nbsp;")));
    }
    canvas_->legend->setVisible(columns > 0);
    setUpValueAxes();
    // Said once, at the end of the status line: why the curves are counts.
    if (columns > 0 && !inUnits()) {
        const QString note =
            description_.channels.isEmpty() ? texts::rawUnknownRecording() : texts::rawNoSetup();
        parts << note;
        shown << note.toHtmlEscaped();
    }
    setStatus(parts.join(QStringLiteral("  %1  ").arg(texts::separator())),
              shown.join(QStringLiteral(" &nbsp;%1&nbsp; ").arg(texts::separator())));
    note_->setVisible(false);
    hideCursor();
    showWhole();
}

// One value axis per unit, in the order the columns first name them: the
// first on the left, the second on the right, and each further unit an axis
// of its own further right, so that no curve is read against another unit's
// scale. Raw counts share one axis of their own.
void Plot::setUpValueAxes() {
    for (QCPAxis* axis : unitAxes_) {
        canvas_->axisRect()->removeAxis(axis);
    }
    unitAxes_.clear();
    struct Group {
        bool raw;
        QString unit;
        QStringList names;
        QList<int> columns;
    };
    QList<Group> groups;
    for (int c = 0; c < columns_; ++c) {
        const bool raw = !columnInUnits(c);
        const QString unit = columnUnit(c);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
            return x.raw == raw && (raw || x.unit == unit);
        });
        if (g == groups.end()) {
            groups.append(Group{raw, unit, {}, {}});
            g = groups.end() - 1;
        }
        g->names << columnName(c);
        g->columns << c;
    }
    const bool units = inUnits();
    QCPAxis* right = canvas_->yAxis2;
    right->setTicks(false);
    right->setLabel(QString());
    for (int c = 0; c < datafile::MaxColumns; ++c) {
        canvas_->graph(c)->setValueAxis(canvas_->yAxis);
    }
    if (groups.isEmpty()) {
        showCounts(canvas_->yAxis, texts::valueAxis());
        return;
    }
    for (int i = 0; i < groups.size(); ++i) {
        const Group& g = groups[i];
        QCPAxis* axis = i == 0   ? canvas_->yAxis
                        : i == 1 ? right
                                 : canvas_->axisRect()->addAxis(QCPAxis::atRight);
        if (i > 1) {
            unitAxes_ << axis;
        }
        axis->setTicks(true);
        for (const int c : g.columns) {
            canvas_->graph(c)->setValueAxis(axis);
        }
        if (g.raw) {
            showCounts(axis, units ? texts::rawAxis() : texts::valueAxis());
            continue;
        }
        axis->setLabel(texts::unitAxis(g.names, g.unit));
        axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        // The values' own range, a little wider so that no curve lies on
        // the frame; a flat curve gets a band around it.
        QCPRange range;
        bool any = false;
        for (const int c : g.columns) {
            bool found = false;
            const QCPRange r = canvas_->graph(c)->data()->valueRange(found);
            if (found) {
                range =
                    any ? QCPRange(std::min(range.lower, r.lower), std::max(range.upper, r.upper))
                        : r;
                any = true;
            }
        }
        if (!any) {
            const int c = g.columns.first();
            range = QCPRange(std::min(columnValue(c, 0), columnValue(c, 255)),
                             std::max(columnValue(c, 0), columnValue(c, 255)));
        }
        const double margin =
            range.size() > 0 ? range.size() * 0.04 : std::max(1.0, std::abs(range.lower) * 0.05);
        axis->setRange(range.lower - margin, range.upper + margin);
    }
}

void Plot::showNoData(const QString& fileName) {
    showRecording(fileName, {});
    setStatus(texts::noDataYet(fileName), texts::noDataYet(fileName).toHtmlEscaped());
    note_->setText(texts::noDataYet(fileName));
    note_->setVisible(true);
    canvas_->replot();
}

void Plot::showNothing(const QString& status) {
    showRecording(QString(), {});
    setStatus(status, status.toHtmlEscaped());
}

void Plot::showProblem(const QString& message) {
    problem_->setText(message);
    problem_->setVisible(!message.isEmpty());
}

QCPRange Plot::wholeRange() const {
    if (measurements_ < 2) {
        return QCPRange(0, measurements_ + 1);
    }
    return QCPRange(1, measurements_);
}

void Plot::showWhole() {
    canvas_->xAxis->setRange(wholeRange());
    canvas_->replot();
}

void Plot::keepInRecording(const QCPRange& range) {
    const QCPRange whole = wholeRange();
    QCPRange kept = range;
    if (kept.size() > whole.size()) {
        kept = whole;
    } else if (kept.size() < NarrowestRange && whole.size() >= NarrowestRange) {
        kept = QCPRange(kept.center() - NarrowestRange / 2, kept.center() + NarrowestRange / 2);
    }
    if (kept.lower < whole.lower) {
        kept += whole.lower - kept.lower;
    } else if (kept.upper > whole.upper) {
        kept -= kept.upper - whole.upper;
    }
    if (kept.lower != range.lower || kept.upper != range.upper) {
        canvas_->xAxis->setRange(kept);
    }
}

void Plot::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Home) {
        showWhole();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Plot::showCursor(QMouseEvent* event) {
    const QPointF at = event->position();
    if (measurements_ == 0 || !canvas_->axisRect()->rect().contains(at.toPoint())) {
        hideCursor();
        return;
    }
    const int i =
        std::clamp(int(std::lround(canvas_->xAxis->pixelToCoord(at.x()))), 1, measurements_);
    QStringList values;
    for (int c = 0; c < datafile::MaxColumns; ++c) {
        const QCPGraph* graph = canvas_->graph(c);
        if (!graph->data()->isEmpty()) {
            values << texts::cursorValue(columnName(c),
                                         valueText(c, graph->data()->at(i - 1)->value));
        }
    }
    cursor_->setText(texts::cursor(i, values));
    cursorLine_->point1->setCoords(i, 0);
    cursorLine_->point2->setCoords(i, 1);
    cursorLine_->setVisible(true);
    canvas_->layer(CursorLayer)->replot();
}

void Plot::setStatus(const QString& text, const QString& html) {
    statusText_ = text;
    status_->setText(html);
}

void Plot::hideCursor() {
    cursor_->setText(texts::hint());
    if (cursorLine_->visible()) {
        cursorLine_->setVisible(false);
        canvas_->layer(CursorLayer)->replot();
    }
}

QString Plot::statusText() const {
    return statusText_;
}
QString Plot::problemText() const {
    return problem_->text();
}
QString Plot::cursorText() const {
    return cursor_->text();
}

bool mayReplace(const QString& fileName, QString* error, const QString& dataFile) {
    // A report or a table written over the recording would lose what only
    // the logger had, and the journal's word on it.
    if (!dataFile.isEmpty()) {
        const QString target = QFileInfo(fileName).canonicalFilePath();
        if (!target.isEmpty() && target == QFileInfo(dataFile).canonicalFilePath()) {
            *error = texts::notSaved(fileName, texts::isDataFile());
            return false;
        }
    }
    // The save renames onto where the links lead, past the kernel's rule for
    // links in shared folders (such as /tmp): it is kept here.
    if (const std::string link =
            session::linkNotToFollow(QFile::encodeName(fileName).toStdString());
        !link.empty()) {
        *error = texts::notSaved(fileName, texts::linkOfAnother(QFile::decodeName(link.c_str())));
        return false;
    }
    // Only a regular file is replaced, also through a link: a FIFO would
    // wait for a reader, and a device or folder is no picture to overwrite.
    const QFileInfo existing(fileName);
    if (existing.exists() && !existing.isFile()) {
        *error = texts::notSaved(fileName, texts::notRegular());
        return false;
    }
    // A picture its owner may not write is one to keep, for root as well,
    // who could otherwise replace it.
    if (existing.isFile() && !(existing.permissions() & QFileDevice::WriteOwner)) {
        *error = texts::notSaved(fileName, texts::writeProtected());
        return false;
    }
    return true;
}

bool Plot::save(const QString& fileName, QSize size, QString* error, const QString& dataFile) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf") &&
        (!texts::svgExport || suffix != QLatin1String("svg"))) {
        *error = texts::notSaved(fileName, texts::unknownFormat());
        return false;
    }
    if (!mayReplace(fileName, error, dataFile)) {
        return false;
    }
    // Drawn into a file of its own and renamed onto the name only when
    // complete: a failed or killed save leaves what was there as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = texts::notSaved(fileName, file.errorString());
        return false;
    }
    bool drawn = true;
    if (suffix == QLatin1String("png")) {
        drawn = canvas_->toPixmap(size.width(), size.height()).save(&file, "PNG");
#ifndef QX_NO_SVG
    } else if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(96);  // the size in CSS pixels, as a browser takes it
        svg.setTitle(QFileInfo(fileName).completeBaseName());
        drawn = paint(&svg, size);
#endif
    } else {
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(72);  // one pixel of the picture a point of the page
        pdf.setCreator(QStringLiteral("qx736-view"));
        drawn = paint(&pdf, size);
    }
    return finishSaving(file, drawn, error);
}

bool finishSaving(QSaveFile& file, bool drawn, QString* error) {
    // The last buffered bytes are written here, where a full disk shows;
    // commit() alone may not say so.
    const bool written = file.flush() && file.error() == QFileDevice::NoError;
    if (!drawn || !written) {
        *error = texts::notSaved(file.fileName(), written ? texts::notDrawn() : file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = texts::notSaved(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool Plot::paint(QPaintDevice* device, QSize size) {
    QCPPainter painter;
    if (!painter.begin(device)) {
        return false;
    }
    paintOnto(&painter, size);
    return painter.end();
}

void Plot::paintOnto(QCPPainter* painter, QSize size) {
    painter->setMode(QCPPainter::pmVectorized);
    canvas_->toPainter(painter, size.width(), size.height());
}
