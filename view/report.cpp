/*
 * Turns a loaded recording into a single A4 page as a PDF. The data passes through fromLoaded,
 * which refuses a file that did not load whole, then through write, which sets up an unshown Plot
 * and a PDF writer and hands both to drawPage. That lays the page out from top to bottom through
 * Page, whose running height places each block below the one before. channelsOf decides which
 * channel each column belongs to, for the curves and the table alike, so the two agree. The target
 * name is checked first, and finishSaving has the last word on whether it is replaced.
 */
#include "report.h"

#include "journal.h"
#include "plot.h"
#include "texts.h"
#include "window.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

namespace report {

namespace {

// The page in points: A4 with margins a printer keeps clear.
constexpr double PageWidth = 595.0;
// Leaves 595 - 84 = 511 points for text, a sum the table's column widths must match.
constexpr double Margin = 42.0;
constexpr double Width = PageWidth - 2 * Margin;
constexpr double PlotHeight = 290.0;
constexpr double LabelWidth = 92.0;

// A lab's report is German whatever the machine's locale: decimal commas,
// day before month.
QLocale german() {
    QLocale l(QLocale::German, QLocale::Germany);
    // Without this 1234.5 would come out as "1.234,5"; here it is "1234,5".
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

QString number(double value, int decimals) {
    // A value that rounds to zero from below is no "-0".
    const double rounded = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    // -0.04 at one decimal rounds to -0.0, which compares equal to 0 and is printed as "0,0".
    return german().toString(rounded == 0 ? 0.0 : rounded, 'f', decimals);
}

// moreDecimals adds to the channel's own setting; the mean uses it to show one digit more than a
// single value.
QString valueOf(const channels::Channel& channel, double value, int moreDecimals = 0) {
    return texts::valueWithUnit(number(value, channel.decimals + moreDecimals), channel.unit);
}

// A time as the page gives it: date and time, milliseconds where the
// interval has them, and the offset from UTC, which a daylight-saving change
// moves.
QString timeText(const QDateTime& at, bool fractions) {
    const QDateTime local = at.toLocalTime();
    // The offset is in seconds, and its sign is taken apart from its size so that hours and
    // minutes divide cleanly: -12600 gives 210 minutes and "(UTC-03:30)".
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(fractions ? QStringLiteral("dd.MM.yyyy HH:mm:ss,zzz")
                                    : QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
           QStringLiteral(" (UTC%1%2:%3)")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString intervalText(int ms) {
    // The 'g' format drops trailing zeros: 1500 ms gives "1,5 s", 2000 ms "2 s". Nine digits keep
    // the milliseconds up to 999999,999 s.
    return QStringLiteral("%1 s").arg(german().toString(ms / 1000.0, 'g', 9));
}

// Names and hashes break anywhere; sentences and table cells between words.
double drawWrapped(QPainter& painter, double left, double top, double width, const QString& text,
                   int flags = Qt::TextWrapAnywhere) {
    // The height of 1000 is only room to wrap in; the height really used is returned, for the
    // caller to move down by. The painter's font must be set beforehand, and both calls take the
    // same flags, or the measured lines would not be the drawn ones.
    const QRectF band(left, top, width, 1000);
    const QRectF used = painter.boundingRect(band, flags, text);
    painter.drawText(band, flags, text);
    return used.height();
}

// Writes blocks one below the other. y_ is where the next block starts, and each method adds the
// height it used plus a gap. The painter is only referred to, so it must be active and outlive the
// Page. Methods set the font they need and leave the pen black, which the next block relies on.
class Page {
  public:
    explicit Page(QPainter& painter) : p_(painter) {
        body_ = QFont(QStringLiteral("DejaVu Sans"));
        body_.setPointSizeF(8.5);
        bold_ = body_;
        bold_.setBold(true);
        mono_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono_.setPointSizeF(8);
    }

    void title(const QString& text, const QString& below) {
        QFont f = bold_;
        f.setPointSizeF(15);
        p_.setFont(f);
        y_ += drawWrapped(p_, Margin, y_, Width, text);
        p_.setFont(body_);
        p_.setPen(Qt::darkGray);
        y_ += drawWrapped(p_, Margin, y_, Width, below) + 8;
        p_.setPen(Qt::black);
    }

    void heading(const QString& text) {
        y_ += 8;
        p_.setFont(bold_);
        y_ += drawWrapped(p_, Margin, y_, Width, text) + 1;
        p_.setPen(QPen(Qt::gray, 0.5));
        p_.drawLine(QPointF(Margin, y_), QPointF(Margin + Width, y_));
        p_.setPen(Qt::black);
        y_ += 3;
    }

    // A label and its value beside it.
    void row(const QString& label, const QString& value, bool mono = false) {
        // Label and value start at the same height, and the row is as high as the taller of them,
        // so a path wrapped onto three lines pushes the next row below its last line.
        p_.setFont(body_);
        p_.setPen(Qt::darkGray);
        const double h = drawWrapped(p_, Margin, y_, LabelWidth, label);
        p_.setPen(Qt::black);
        p_.setFont(mono ? mono_ : body_);
        y_ += std::max(h, drawWrapped(p_, Margin + LabelWidth, y_, Width - LabelWidth, value)) + 1;
    }

    void paragraph(const QString& text, bool strong) {
        p_.setFont(strong ? bold_ : body_);
        y_ += drawWrapped(p_, Margin, y_, Width, text, Qt::TextWordWrap) + 2;
    }

    // A table: the widths in points, the header, then rows whose cells may
    // hold several lines.
    void table(const QList<double>& widths, const QStringList& header,
               const QList<QStringList>& rows, const QList<QColor>& marks) {
        // Draws one row. All cells start at the same y_, which moves on only after the loop, by
        // the tallest cell. widths needs an entry for each cell; 2 points on either side keep
        // neighbouring texts apart.
        auto line = [&](const QStringList& cells, const QFont& font, QColor mark) {
            p_.setFont(font);
            double x = Margin;
            double h = 0;
            for (int i = 0; i < cells.size(); ++i) {
                h = std::max(h,
                             drawWrapped(p_, x + 2, y_, widths[i] - 4, cells[i], Qt::TextWordWrap));
                x += widths[i];
            }
            // Comes after the cells because the bar's height is known only then. It stands in the
            // margin, from x = 36 to 39; an invalid colour, as for the header, means no bar.
            if (mark.isValid()) {
                p_.fillRect(QRectF(Margin - 6, y_ + 2, 3, h - 4), mark);
            }
            y_ += h + 3;
        };
        line(header, bold_, QColor());
        p_.setPen(QPen(Qt::gray, 0.5));
        // line() has already added its gap of 3 points, so the rule goes back 1.5 to lie in the
        // middle of it.
        p_.drawLine(QPointF(Margin, y_ - 1.5), QPointF(Margin + Width, y_ - 1.5));
        p_.setPen(Qt::black);
        for (int r = 0; r < rows.size(); ++r) {
            // value() gives an invalid colour where marks is shorter than rows, so such a row
            // simply has no bar.
            line(rows[r], body_, marks.value(r));
        }
    }

    // For what is drawn past this class, such as the curves: top() says where to put it, and
    // skip() must then be told its height.
    double top() const { return y_; }
    void skip(double height) { y_ += height; }

  private:
    QPainter& p_;
    QFont body_, bold_, mono_;
    double y_ = Margin;
};

QString calibrationText(const channels::Channel& channel) {
    if (channel.calibration == channels::Raw) {
        return texts::report::noCalibration();
    }
    // Two points fix the calibration, each a raw count and the value it stands for; counts are
    // printed whole, values with the channel's decimals and unit.
    const channels::Calibration& k = channel.calibration;
    return texts::report::calibration(number(k.rawA, 0), valueOf(channel, k.valueA),
                                      number(k.rawB, 0), valueOf(channel, k.valueB));
}

// Where a figure lies: its measurement, and its time where that is known.
QString whereText(const Input& input, int measurement) {
    const QString m = texts::report::measurement(measurement);
    if (!input.identity.recording) {
        return m;
    }
    const QDateTime at = input.identity.recording->timeOf(measurement);
    if (!at.isValid()) {
        return m;
    }
    // An interval of 500 ms needs milliseconds to tell measurements apart, one of 2000 ms does
    // not; an unknown interval counts as 0 and shows none.
    const bool fractions = input.identity.recording->interval.value_or(0) % 1000 != 0;
    return texts::report::at(
        m, at.toLocalTime().toString(fractions ? QStringLiteral("dd.MM.yyyy HH:mm:ss,zzz")
                                               : QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

QString vouching(const Input& input) {
    // The order matters: a recording that was found settles it, a journal error comes before any
    // statement about the content, and only then is a recording of the same name but other content
    // mentioned.
    const results::Identity& id = input.identity;
    if (id.recording) {
        return texts::report::vouched(timeText(id.recording->read, false), id.recording->device);
    }
    if (!id.journalError.isEmpty()) {
        return texts::report::journalUnreadable(id.journalError);
    }
    if (id.sameNameOther) {
        return texts::report::otherContent(timeText(id.sameNameOther->read, false));
    }
    return texts::report::unknownContent();
}

void drawPage(QCPPainter& painter, const Input& input, Plot& plot) {
    Page page(painter);
    const std::optional<results::Recording>& r = input.identity.recording;
    const QList<int> numbers = channelsOf(input);
    page.title(texts::report::title(QFileInfo(input.fileName).fileName()),
               texts::report::made(timeText(input.made, false)));

    // The curves as vectors: the plot's own picture, drawn onto the page.
    painter.save();
    // paintOnto draws at the painter's origin, so the origin is moved to the plot's place;
    // restore() moves it back, or everything below would be shifted.
    painter.translate(Margin, page.top());
    plot.paintOnto(&painter, QSize(int(Width), int(PlotHeight)));
    painter.restore();
    page.skip(PlotHeight + 4);
    if (!plot.inUnits() && !input.data.columns.isEmpty()) {
        page.paragraph(texts::report::rawNote(r.has_value(), input.identity.journalError.isEmpty()),
                       false);
    }

    page.heading(texts::report::channelsHeading());
    QList<QStringList> rows;
    QList<QColor> marks;
    for (int c = 0; c < input.data.columns.size(); ++c) {
        // Channel numbers count from 1, the setup's list from 0.
        const channels::Channel& ch = input.setup.channels[numbers[c] - 1];
        const Figures f = figuresOf(input.data.columns[c], ch);
        rows << QStringList{texts::channel(numbers[c]),
                            ch.name,
                            ch.unit.isEmpty() ? texts::report::none() : ch.unit,
                            calibrationText(ch),
                            valueOf(ch, f.min) + QLatin1Char('\n') + whereText(input, f.minAt),
                            valueOf(ch, f.max) + QLatin1Char('\n') + whereText(input, f.maxAt),
                            valueOf(ch, f.mean, 1)};
        // By column, not by channel number, as Plot picks its colours.
        marks << Plot::colour(c);
    }
    // The widths add up to 511, the full width between the margins.
    page.table({34, 70, 42, 112, 96, 96, 61}, texts::report::channelsHeader(), rows, marks);

    page.heading(texts::report::recordingHeading());
    const QString unknown = texts::report::unknown();
    QStringList ticked;
    for (const int n : numbers) {
        ticked << texts::channel(n);
    }
    if (r) {
        const bool fractions = r->interval.value_or(0) % 1000 != 0;
        // Measurements count from 1, so the last one's number gives the end; a count of 0 asks for
        // the first instead.
        const QDateTime end = r->timeOf(std::max(1, r->measurements));
        page.row(texts::report::device(), r->device);
        page.row(texts::report::start(),
                 r->started.isValid() ? timeText(r->started, fractions) : unknown);
        page.row(texts::report::end(), end.isValid() ? timeText(end, fractions) : unknown);
        page.row(texts::report::interval(), r->interval ? intervalText(*r->interval) : unknown);
        page.row(texts::report::count(), QString::number(input.data.measurements));
        page.row(texts::report::channels(), ticked.join(QStringLiteral(", ")));
        page.row(texts::report::readOut(), timeText(r->read, false));
    } else {
        // The same rows as above, so that a gap is stated and not left out; the count and columns
        // still come from the file itself.
        page.row(texts::report::device(), unknown);
        page.row(texts::report::start(), unknown);
        page.row(texts::report::end(), unknown);
        page.row(texts::report::interval(), unknown);
        page.row(texts::report::count(), QString::number(input.data.measurements));
        page.row(texts::report::channels(), texts::report::columnsOnly(ticked));
    }

    page.heading(texts::report::fileHeading());
    page.row(texts::report::name(), input.identity.path.isEmpty()
                                        ? QFileInfo(input.fileName).absoluteFilePath()
                                        : input.identity.path);
    // A plain German locale, not german(), so that the size keeps its grouping: "12.345".
    page.row(texts::report::size(),
             texts::report::bytes(QLocale(QLocale::German).toString(input.identity.content.size)));
    page.row(texts::report::sha256(), input.identity.content.sha256, true);
    page.skip(4);
    page.paragraph(vouching(input), true);
    if (!input.setupError.isEmpty()) {
        page.paragraph(texts::report::setupRefused(input.setupError), false);
    }
}

}  // namespace

// Works on calibrated values, since a falling calibration turns the smallest count into the
// largest value. Places count from 1, which leaves 0 to mean that none has been found yet.
// Uncalibrated samples 5, 3, 3, 9 give a minimum of 3 at 2, a maximum of 9 at 4 and a mean of 5;
// of equal values the first is kept. No samples give the default figures.
Figures figuresOf(const QVector<quint8>& samples, const channels::Channel& channel) {
    Figures f;
    if (samples.isEmpty()) {
        return f;
    }
    double sum = 0;
    for (int i = 0; i < samples.size(); ++i) {
        const double v = channels::calibrated(channel.calibration, samples[i]);
        if (f.minAt == 0 || v < f.min) {
            f.min = v;
            f.minAt = i + 1;
        }
        if (f.maxAt == 0 || v > f.max) {
            f.max = v;
            f.maxAt = i + 1;
        }
        sum += v;
    }
    f.mean = sum / samples.size();
    return f;
}

QList<int> channelsOf(const Input& input) {
    QList<int> numbers;
    // The recording's channels are used only if their count matches the file's columns: channels 1
    // and 3 with two columns give 1, 3. Otherwise the columns are numbered in order.
    if (input.identity.recording &&
        input.identity.recording->channelCount() == input.data.columns.size()) {
        for (int c = 0; c < channels::ChannelCount; ++c) {
            if (input.identity.recording->channels[c]) {
                numbers << c + 1;
            }
        }
        return numbers;
    }
    for (int c = 0; c < input.data.columns.size(); ++c) {
        numbers << c + 1;
    }
    return numbers;
}

std::optional<Input> gather(const QString& dataFile, QString* error) {
    return fromLoaded(dataFile, loadDataFile(dataFile), error);
}

// On failure `error`, which must not be null, says why. A setup error is no failure: it is carried
// along and printed at the foot of the page.
std::optional<Input> fromLoaded(const QString& dataFile, const Loaded& loaded, QString* error) {
    if (loaded.kind != Loaded::Good) {
        *error = loaded.kind == Loaded::Missing ? texts::noSuchFile(dataFile) : loaded.message;
        return std::nullopt;
    }
    if (!loaded.identity.fileError.isEmpty()) {
        *error = texts::unreadable(dataFile, loaded.identity.fileError);
        return std::nullopt;
    }
    Input input;
    input.fileName = dataFile;
    input.data = loaded.recording;
    input.identity = loaded.identity;
    input.setup = loaded.setup;
    input.setupError = loaded.setupError;
    return input;
}

QString defaultName(const QString& dataFile) {
    // Only the last suffix is replaced: "data/run.1.csv" becomes "data/run.1.pdf", and a bare name
    // stays bare.
    const QFileInfo info(dataFile);
    const QString beside = info.completeBaseName() + QStringLiteral(".pdf");
    return info.path() == QLatin1String(".") ? beside : QDir(info.path()).filePath(beside);
}

bool write(const Input& input, const QString& pdfName, QString* error) {
    if (!mayReplace(pdfName, error, input.fileName)) {
        return false;
    }
    Description description;
    // Without a recording the description stays empty, and the curves are raw counts against
    // measurement numbers.
    if (input.identity.recording) {
        const results::Recording& r = *input.identity.recording;
        description.intervalMs = r.interval.value_or(0);
        description.start = r.started;
        description.device = r.device;
        for (const int n : channelsOf(input)) {
            description.channels << n;
            description.setup << input.setup.channels[n - 1];
        }
    }
    // A widget, though never shown, so this needs a running QApplication and its thread.
    Plot plot;
    // Its scales' numbers too, not only the page's: "0,5 bar" in the table
    // beside "0.5" on the axis would be two languages on one page.
    plot.canvas()->setLocale(german());
    plot.setTimeInSeconds(true);
    plot.showRecording(QFileInfo(input.fileName).fileName(), input.data, description);

    // Writes to a temporary file beside the target, so returning early leaves the old report
    // untouched.
    QSaveFile file(pdfName);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = texts::notSaved(pdfName, file.errorString());
        return false;
    }
    bool drawn = false;
    {
        // The block ends the painter, then the writer, before finishSaving, so neither can still
        // write to the file when it is renamed.
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // Page keeps its own margin; the writer's would shift the page by a second one.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(72);  // the page's coordinates in points
        pdf.setCreator(QStringLiteral("qx736"));
        pdf.setTitle(texts::report::title(QFileInfo(input.fileName).fileName()));
        QCPPainter painter;
        if (painter.begin(&pdf)) {
            painter.setRenderHint(QPainter::TextAntialiasing);
            drawPage(painter, input, plot);
            // Stays false if begin() or end() fails, which makes finishSaving drop the file.
            drawn = painter.end();
        }
    }
    return finishSaving(file, drawn, error);
}

}  // namespace report
