// The data viewer: the reader's table, what the plot draws, following the
// file as a read-out replaces it, and the program's --export.

#include "channels_dialog.h"
#include "data_file.h"
#include "german.h"
#include "journal.h"
#include "plot.h"
#include "reader_cases.h"
#include "scoped_locale.h"
#include "shared_folder_fixture.h"
#include "socket_node.h"
#include "window.h"

#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QList<channels::Channel>)

namespace {

// The samples row by row, "17 200/18 201", to compare a recording in one go.
QString rows(const datafile::Recording& r) {
    QStringList out;
    for (int i = 0; i < r.measurements; ++i) {
        QStringList row;
        for (const auto& column : r.columns) {
            row << QString::number(column[i]);
        }
        out << row.join(' ');
    }
    return out.join('/');
}

// A data file as the console writes it: " 1\t 17\r\n".
QByteArray dataFile(const QVector<QVector<int>>& lines) {
    QByteArray text;
    for (int i = 0; i < lines.size(); ++i) {
        text += ' ' + QByteArray::number(i + 1);
        for (const int v : lines[i]) {
            text += "\t " + QByteArray::number(v);
        }
        text += "\r\n";
    }
    return text;
}

// The journal's entry of a read-out that wrote `text` into `file`.
journal::Entry readoutEntry(const QString& file, const QByteArray& text, const QString& channels,
                            int measurements, int interval, const QDateTime& at) {
    journal::Entry e;
    e.event = journal::Event::Readout;
    e.device = "/dev/ttyUSB0";
    e.at = at;
    e.file = file;
    e.measurements = measurements;
    e.channels = channels;
    e.interval = interval;
    e.sha256 = QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
    e.size = text.size();
    return e;
}

// Written under another name and renamed onto the file, as a read-out does.
void replace(const QString& fileName, const QByteArray& text) {
    QSaveFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
    QVERIFY(file.commit());
}

void write(const QString& fileName, const QByteArray& text) {
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

// What a label or box shows of its text, as its format says: rich text as
// the text it renders to, no-break spaces as blanks.
QString shown(const QString& text, Qt::TextFormat format) {
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

QString shown(const QLabel* label) {
    return shown(label->text(), label->textFormat());
}

int pointCount(const Plot* plot, int column) {
    return plot->canvas()->graph(column)->data()->size();
}

// Whether the pixel is the colour laid over the white background with at
// least half its strength, as an antialiased line of one pixel leaves it:
// each channel then lies the same share of the way from white to the colour.
bool near(QRgb pixel, const QColor& colour) {
    const int p[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    const int c[3] = {colour.red(), colour.green(), colour.blue()};
    double low = 1, high = 0;
    for (int i = 0; i < 3; ++i) {
        if (255 - c[i] < 60) {  // too close to white to measure the share by
            if (255 - p[i] > 255 - c[i] + 15) {
                return false;
            }
            continue;
        }
        const double share = double(255 - p[i]) / double(255 - c[i]);
        low = std::min(low, share);
        high = std::max(high, share);
    }
    return low >= 0.45 && high <= 1.1 && high - low <= 0.15;
}

// Whether a pixel of the colour lies within two pixels of (x, y).
bool drawnAt(const QImage& image, double x, double y, const QColor& colour) {
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint p(int(std::lround(x)) + dx, int(std::lround(y)) + dy);
            if (image.rect().contains(p) && near(image.pixel(p), colour)) {
                return true;
            }
        }
    }
    return false;
}

int pixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += near(image.pixel(x, y), colour) ? 1 : 0;
        }
    }
    return count;
}

// An SVG length in CSS pixels, rounded to a hundredth; -1 for a unit not known.
double cssPixels(const QString& length) {
    static const QRegularExpression form(R"(^([0-9.]+)(px|mm|in|pt|)$)");
    const QRegularExpressionMatch m = form.match(length);
    if (!m.hasMatch()) {
        return -1;
    }
    const double perUnit = m.captured(2) == "mm"   ? 96 / 25.4
                           : m.captured(2) == "in" ? 96
                           : m.captured(2) == "pt" ? 96 / 72.0
                                                   : 1;
    return std::round(m.captured(1).toDouble() * perUnit * 100) / 100;
}

struct Run {
    int exitCode = -1;
    QString errors;
};

// A program's exit code (-1 if it crashed or hung) and what it said on
// standard error.
Run finished(QProcess& p) {
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
}

Run viewer(const QStringList& args,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QX_VIEW_BINARY), args);
    return finished(p);
}

// Puts a name of the kind there: "fifo", "folder", "socket", "device link"
// (to /dev/null), "file link" (to a good data file beside it) or "file".
bool makeNode(const QString& kind, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (kind == "fifo") {
        return ::mkfifo(name.constData(), 0644) == 0;
    }
    if (kind == "folder") {
        return QDir().mkdir(path);
    }
    if (kind == "socket") {
        return makeSocketNode(path);
    }
    if (kind == "device link") {
        return QFile::link("/dev/null", path);
    }
    QFile target(kind == "file link" ? path + ".target" : path);
    if (!target.open(QIODevice::WriteOnly) || target.write(" 1\t 5\r\n") != 7) {
        return false;
    }
    target.close();
    return kind == "file" || QFile::link(target.fileName(), path);
}

bool isFifo(const QString& path);

// What a name stands for, to tell whether anything changed there: its
// kind, a link's target, a file's content.
QString state(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        return "link to " + info.symLinkTarget() + ", " + state(info.symLinkTarget());
    }
    if (isFifo(path)) {
        return "FIFO";
    }
    if (info.isDir()) {
        return "folder";
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "unreadable";
    }
    return "file: " + QString::fromLatin1(file.readAll().toHex());
}

bool isFifo(const QString& path) {
    struct stat s {};
    return ::lstat(QFile::encodeName(path).constData(), &s) == 0 && S_ISFIFO(s.st_mode);
}

// Should something open the FIFO for reading and wait there for a writer,
// this writer comes after ten seconds, so that a test fails instead of
// hanging.
class FifoWriterLater {
  public:
    explicit FifoWriterLater(const QString& path)
        : thread_([this, name = QFile::encodeName(path)] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return over_; })) {
                  const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      ::close(fd);
                  }
              }
          }) {}
    ~FifoWriterLater() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            over_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    FifoWriterLater(const FifoWriterLater&) = delete;
    FifoWriterLater& operator=(const FifoWriterLater&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool over_ = false;
    std::thread thread_;
};

// The viewer with its files limited to a few kilobytes, so that a picture
// cannot be written whole: write() fails when SIGXFSZ is ignored, and the
// signal kills the viewer in the middle of writing when it is not.
Run viewerWithSmallFiles(const QStringList& args, bool killed) {
    const QString script =
        QString(killed ? "" : "trap '' XFSZ; ") + "ulimit -f 4 && exec \"$0\" \"$@\"";
    QProcess p;
    p.start("sh", QStringList{"-c", script, QStringLiteral(QX_VIEW_BINARY)} + args);
    return finished(p);
}

}  // namespace

class TestView : public QObject {
    Q_OBJECT

  private slots:
    void reader_data();
    void reader();
    void render();
    void renderEmpty();
    void lookCloser();
    void hint();
    void staysInRecording_data();
    void staysInRecording();
    void followsReplacement();
    void followsDeleteAndRewrite();
    void badFileKeepsPicture();
    void namesAsTyped_data();
    void namesAsTyped();
    void saveWithCtrlS_data();
    void saveWithCtrlS();
    void saveDialogInGerman();
    void exportPicture_data();
    void exportPicture();
    void exportRefuses_data();
    void exportRefuses();
    void exportRefusesAPlantedLink();
    void exportOverwrites_data();
    void exportOverwrites();
    void usageErrors_data();
    void usageErrors();
    void unreadableFile();
    void windowWithoutADisplay();
    void readOnlyPicture();
    void notRegularInput_data();
    void notRegularInput();
    void helpMatchesManual();
    void knownFile_data();
    void knownFile();
    void secondsAxis();
    void unitsAndAxes_data();
    void unitsAndAxes();
    void reportExportAndChannels();
    void channelsDialogRefuses_data();
    void channelsDialogRefuses();
    void knownOnceTheJournalHasIt();
};

void TestView::reader_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("measurements");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("samples");
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QString>("problem");

    for (const ReaderCase& c : readerCases()) {
        QTest::newRow(c.name) << c.text << c.measurements << c.columns << c.samples << c.badLine
                              << c.problem;
    }
}

// Each text read as a test reads it and as the window reads its file.
void TestView::reader() {
    QFETCH(QByteArray, text);
    QFETCH(int, badLine);
    QFETCH(QString, problem);
    const datafile::Result r = datafile::parse(text);
    QCOMPARE(r.badLine, badLine);
    QCOMPARE(r.problem, problem);
    QTEST(r.recording.measurements, "measurements");
    QTEST(int(r.recording.columns.size()), "columns");
    QTEST(rows(r.recording), "samples");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("Daten.txt");
    write(name, text);
    const Loaded loaded = loadDataFile(name);
    QCOMPARE(loaded.kind, badLine == 0 ? Loaded::Good : Loaded::Bad);
    QCOMPARE(loaded.message, badLine == 0
                                 ? QString()
                                 : QString("%1, Zeile %2: %3").arg(name).arg(badLine).arg(problem));
    if (badLine == 0) {
        QTEST(loaded.recording.measurements, "measurements");
        QTEST(rows(loaded.recording), "samples");
    }
}

// Column 1 runs at 30 with a peak of 250 at measurement 10; columns 2 to 4
// lie flat at 200, 100 and 160. Where those samples go the image has the
// column's colour, and only there.
void TestView::render() {
    const ScopedLocale c(QLocale::c());
    QVector<QVector<int>> lines;
    for (int i = 1; i <= 20; ++i) {
        lines << QVector<int>{i == 10 ? 250 : 30, 200, 100, 160};
    }
    const datafile::Result parsed = datafile::parse(dataFile(lines));
    QVERIFY(parsed.ok());
    Plot plot;
    plot.resize(800, 400);
    plot.showRecording("Daten.txt", parsed.recording);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.canvas()->replot();
    const QImage image = plot.canvas()->toPixmap().toImage();
    const QCPAxis* x = plot.canvas()->xAxis;
    const QCPAxis* y = plot.canvas()->yAxis;

    QVERIFY(drawnAt(image, x->coordToPixel(10), y->coordToPixel(250), Plot::colour(0)));
    QVERIFY(drawnAt(image, x->coordToPixel(5), y->coordToPixel(30), Plot::colour(0)));
    QVERIFY(drawnAt(image, x->coordToPixel(15), y->coordToPixel(200), Plot::colour(1)));
    QVERIFY(drawnAt(image, x->coordToPixel(15), y->coordToPixel(100), Plot::colour(2)));
    QVERIFY(drawnAt(image, x->coordToPixel(15), y->coordToPixel(160), Plot::colour(3)));
    // Where no sample lies there is no curve.
    QVERIFY(!drawnAt(image, x->coordToPixel(5), y->coordToPixel(120), Plot::colour(0)));
    QVERIFY(!drawnAt(image, x->coordToPixel(5), y->coordToPixel(200), Plot::colour(0)));
    QVERIFY(!drawnAt(image, x->coordToPixel(15), y->coordToPixel(160), Plot::colour(2)));
    QVERIFY(!drawnAt(image, x->coordToPixel(15), y->coordToPixel(100), Plot::colour(3)));

    // The whole recording is shown, on the byte's range.
    QCOMPARE(x->range(), QCPRange(1, 20));
    QVERIFY(y->range().contains(0) && y->range().contains(255));
    QCOMPARE(plot.statusText(),
             "Daten.txt: 20 Messungen  ·  K1: min 30, max 250, Mittel 41.0  ·  "
             "K2: min 200, max 200, Mittel 200.0  ·  K3: min 100, max 100, "
             "Mittel 100.0  ·  K4: min 160, max 160, Mittel 160.0  ·  Rohwerte gegen die "
             "Nummer der Messung: das Journal kennt keine Auslesung mit diesem Inhalt");
    QCOMPARE(plot.canvas()->legend->itemCount(), 4);
    QCOMPARE(
        qobject_cast<QCPPlottableLegendItem*>(plot.canvas()->legend->item(3))->plottable()->name(),
        "K4");

    // Zoomed into a band and back to the whole with Home.
    plot.canvas()->xAxis->setRange(4, 8);
    plot.setFocus();
    QTest::keyClick(&plot, Qt::Key_Home);
    QCOMPARE(x->range(), QCPRange(1, 20));
}

void TestView::renderEmpty() {
    Plot plot;
    plot.resize(800, 400);
    plot.showRecording("Daten.txt", datafile::parse("").recording);
    const QImage image = plot.canvas()->toPixmap(800, 400).toImage();
    for (int c = 0; c < datafile::MaxColumns; ++c) {
        QCOMPARE(pixelsOf(image, Plot::colour(c)), 0);
    }
    QVERIFY(plot.statusText().startsWith("Daten.txt: 0 Messungen"));
}

// The mouse on the time axis: the wheel zooms it, dragging pans it, Shift and
// dragging zooms into the band, a double click shows the whole again; the
// value axis stays 0..255 throughout.
void TestView::lookCloser() {
    QVector<QVector<int>> lines;
    for (int i = 1; i <= 1000; ++i) {
        lines << QVector<int>{i % 256};
    }
    Plot plot;
    plot.resize(800, 400);
    plot.showRecording("Daten.txt", datafile::parse(dataFile(lines)).recording);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    PlotCanvas* canvas = plot.canvas();
    const QCPAxis* x = canvas->xAxis;
    const QCPRange y = canvas->yAxis->range();
    const int middle = int(canvas->axisRect()->center().y());
    const auto at = [&](double measurement) {
        return QPoint(int(std::lround(x->coordToPixel(measurement))), middle);
    };

    QWheelEvent wheel(at(500), canvas->mapToGlobal(at(500)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    QVERIFY2(x->range().size() < 999 && x->range().contains(500),
             qPrintable(QString("%1..%2").arg(x->range().lower).arg(x->range().upper)));

    QTest::mouseDClick(canvas, Qt::LeftButton, {}, at(500));
    QCOMPARE(x->range(), QCPRange(1, 1000));

    // Shift: the band from 200 to 400 becomes the whole width.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::ShiftModifier, at(200));
    QTest::mouseMove(canvas, at(300));
    QTest::mouseMove(canvas, at(400));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ShiftModifier, at(400));
    QVERIFY2(std::abs(x->range().lower - 200) < 3 && std::abs(x->range().upper - 400) < 3,
             qPrintable(QString("%1..%2").arg(x->range().lower).arg(x->range().upper)));

    // Without it the drag moves the band: 100 measurements to the left.
    const QCPRange band = x->range();
    const QPoint from = at(300), halfway = at(250), to = at(200);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, halfway);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    QVERIFY2(std::abs(x->range().lower - (band.lower + 100)) < 3 &&
                 std::abs(x->range().size() - band.size()) < 0.01,
             qPrintable(QString("%1..%2").arg(x->range().lower).arg(x->range().upper)));
    QCOMPARE(canvas->yAxis->range(), y);

    // Under the cursor: the measurement and its value.
    QTest::mouseMove(canvas, at(250));
    QCOMPARE(plot.cursorText(), "Messung 250: K1 = 250");
}

// The line below the plot names every way to look closer and to save, from
// the first picture on and again whenever the mouse leaves the plot.
void TestView::hint() {
    Plot plot;
    plot.resize(800, 400);
    plot.showRecording("Daten.txt", datafile::parse(dataFile({{1}, {2}, {3}})).recording);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    const QString first = plot.cursorText();
    for (const char* part :
         {"Rad: zoomen", "Umschalt+Ziehen", "Pos1", "Strg+T: Sekunden", "Strg+S: speichern"}) {
        QVERIFY2(first.contains(part), qPrintable(first));
    }
    PlotCanvas* canvas = plot.canvas();
    QTest::mouseMove(canvas, canvas->axisRect()->center());
    QVERIFY(plot.cursorText().startsWith("Messung "));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    QCOMPARE(plot.cursorText(), first);
}

// However far the axis is pushed, it shows no time before the first or
// after the last measurement, nor less than a few measurements.
void TestView::staysInRecording_data() {
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("keptLower");
    QTest::addColumn<double>("keptUpper");
    QTest::newRow("inside") << 10.0 << 20.0 << 10.0 << 20.0;
    QTest::newRow("before the first") << -30.0 << 20.0 << 1.0 << 51.0;
    QTest::newRow("after the last") << 90.0 << 130.0 << 60.0 << 100.0;
    QTest::newRow("wider than the recording") << -500.0 << 500.0 << 1.0 << 100.0;
    QTest::newRow("narrower than four") << 50.0 << 51.0 << 48.5 << 52.5;
}

void TestView::staysInRecording() {
    QFETCH(double, lower);
    QFETCH(double, upper);
    Plot plot;
    plot.showRecording("Daten.txt",
                       datafile::parse(dataFile(QVector<QVector<int>>(100, {1}))).recording);
    plot.canvas()->xAxis->setRange(lower, upper);
    QTEST(plot.canvas()->xAxis->range().lower, "keptLower");
    QTEST(plot.canvas()->xAxis->range().upper, "keptUpper");
}

// Missing at first, then replaced by rename again and again: each new file
// is shown, also after the first rename ended the file's own watch.
void TestView::followsReplacement() {
    QTemporaryDir dir;
    const QString name = dir.filePath("Daten.txt");
    ViewerWindow window(name);
    QSignalSpy shown(&window, &ViewerWindow::fileShown);
    QVERIFY(window.plot()->statusText().contains("Noch keine Daten: " + name));

    for (int n = 3; n <= 6; ++n) {
        shown.clear();
        replace(name, dataFile(QVector<QVector<int>>(n, {n, 100})));
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 5000);
        QCOMPARE(shown.last().at(0).value<Loaded::Kind>(), Loaded::Good);
        QCOMPARE(pointCount(window.plot(), 0), n);
        QCOMPARE(window.plot()->canvas()->graph(0)->data()->at(0)->value, double(n));
    }
}

void TestView::followsDeleteAndRewrite() {
    QTemporaryDir dir;
    const QString name = dir.filePath("Daten.txt");
    write(name, dataFile({{1}, {2}}));
    ViewerWindow window(name);
    QSignalSpy shown(&window, &ViewerWindow::fileShown);
    QCOMPARE(pointCount(window.plot(), 0), 2);

    QVERIFY(QFile::remove(name));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 5000);
    QCOMPARE(shown.last().at(0).value<Loaded::Kind>(), Loaded::Missing);
    QCOMPARE(pointCount(window.plot(), 0), 0);

    shown.clear();
    write(name, dataFile({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && pointCount(window.plot(), 2) == 3, 5000);
    QCOMPARE(shown.last().at(0).value<Loaded::Kind>(), Loaded::Good);

    // Rewritten in place, without a rename.
    shown.clear();
    write(name, dataFile({{1, 2, 3}}));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && pointCount(window.plot(), 2) == 1, 5000);
}

void TestView::badFileKeepsPicture() {
    QTemporaryDir dir;
    const QString name = dir.filePath("Daten.txt");
    write(name, dataFile({{10}, {20}, {30}}));
    ViewerWindow window(name);
    QSignalSpy shown(&window, &ViewerWindow::fileShown);

    replace(name, " 1\t 10\r\n 2\t 999\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 5000);
    QCOMPARE(shown.last().at(0).value<Loaded::Kind>(), Loaded::Bad);
    QCOMPARE(window.plot()->problemText(),
             name +
                 ", Zeile 2: Wert 999 liegt nicht zwischen 0 und 255. "
                 "Das Bild zeigt weiter die letzte gute Aufzeichnung.");
    QCOMPARE(pointCount(window.plot(), 0), 3);

    // A good file again takes the message away.
    shown.clear();
    replace(name, dataFile({{1}}));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 5000);
    QCOMPARE(window.plot()->problemText(), QString());
    QCOMPARE(pointCount(window.plot(), 0), 1);
}

// A file's name is shown as it was typed in the status and problem lines,
// never taken for markup, whatever the file holds.
void TestView::namesAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("a tag") << "<b>fett.txt";
    QTest::newRow("an entity") << "a&nbsp;b.txt";
    QTest::newRow("an escaped tag") << "&lt;i&gt;.txt";
    QTest::newRow("an ampersand and a blank") << "R&D Versuch.txt";
}

void TestView::namesAsTyped() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    ViewerWindow window(path);
    const Plot* plot = window.plot();
    QCOMPARE(shown(plot->statusLine()), "Noch keine Daten: " + path);

    write(path, " 1\t 10\r\n 2\t 999\r\n");
    window.reload();
    const QString bad = path + ", Zeile 2: Wert 999 liegt nicht zwischen 0 und 255";
    QCOMPARE(shown(plot->problemLine()), bad);
    QCOMPARE(shown(plot->statusLine()), path + ": 0 Messungen");

    write(path, dataFile({{10}, {20}}));
    window.reload();
    QCOMPARE(shown(plot->problemLine()), QString());
    QVERIFY2(shown(plot->statusLine()).startsWith(path + ": 2 Messungen  \u00b7  "),
             qPrintable(shown(plot->statusLine())));

    write(path, " 1\t 10\r\n 2\t 999\r\n");
    window.reload();
    QCOMPARE(shown(plot->problemLine()),
             bad + ". Das Bild zeigt weiter die letzte gute Aufzeichnung.");
}

// Ctrl+S in the window asks for a name, suggesting the data file's with
// .png, and saves the picture in the format of the name's ending.
void TestView::saveWithCtrlS_data() {
    QTest::addColumn<QString>("typed");    // "": the question was cancelled
    QTest::addColumn<QString>("saved");    // "": nothing saved
    QTest::addColumn<QString>("message");  // in a box, after the folder's name
    QTest::newRow("PNG") << "Bild.png"
                         << "Bild.png"
                         << "";
    QTest::newRow("SVG") << "Bild.svg"
                         << "Bild.svg"
                         << "";
    QTest::newRow("no ending: PNG") << "Bild"
                                    << "Bild.png"
                                    << "";
    QTest::newRow("unknown ending")
        << "Bild.gif"
        << ""
        << "Bild.gif nicht gespeichert: das Format folgt aus der Endung: .png, .svg oder .pdf";
    QTest::newRow("cancelled") << ""
                               << ""
                               << "";
    QTest::newRow("a name with markup, as typed")
        << "<b>Bild&amp;.gif"
        << ""
        << "<b>Bild&amp;.gif nicht gespeichert: das Format folgt aus der Endung: .png, .svg oder "
           ".pdf";
}

void TestView::saveWithCtrlS() {
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString data = dir.filePath("Daten.txt");
    write(data, dataFile({{10, 200}, {20, 180}, {30, 160}}));
    ViewerWindow window(data);
    QStringList asked;
    QWidget* askedOver = nullptr;
    window.setSaveNameAsker([&](QWidget* parent, const QString& suggested) {
        asked << suggested;
        askedOver = parent;
        return typed.isEmpty() ? QString() : QDir(dir.path()).filePath(typed);
    });
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(asked, QStringList{dir.filePath("Daten.png")});
    QCOMPARE(askedOver, &window);
    QStringList expected{"Daten.txt"};
    if (!saved.isEmpty()) {
        expected << saved;
    }
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), expected);
    if (saved.endsWith(".png")) {
        QImage image;
        QVERIFY(image.load(dir.filePath(saved), "PNG"));
        QCOMPARE(image.size(), window.plot()->canvas()->size());
        QVERIFY(pixelsOf(image, Plot::colour(1)) > 0);
    } else if (saved.endsWith(".svg")) {
        QSvgRenderer svg(dir.filePath(saved));
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBox().size(), window.plot()->canvas()->size());
    }
    // A failure is told in a box that keeps no one waiting.
    auto* box = window.findChild<QMessageBox*>();
    QCOMPARE(box ? shown(box->text(), box->textFormat()) : QString(),
             message.isEmpty() ? QString() : dir.path() + '/' + message);
    if (box) {
        QVERIFY(box->isVisible());
        box->close();
    }
}

// The file dialog Ctrl+S opens is Qt's own, and speaks German as the
// program does once Qt's German translation is installed: no "Look in", no
// "Cancel".
void TestView::saveDialogInGerman() {
    QVERIFY(session::installGermanTexts());
    // Only here: the other tests compare the system's reasons as Qt words
    // them untranslated.
    const auto uninstall = qScopeGuard(
        [] { delete qApp->findChild<QTranslator*>(QString(), Qt::FindDirectChildrenOnly); });
    QTemporaryDir dir;
    const QString data = dir.filePath("Daten.txt");
    write(data, dataFile({{10, 200}, {20, 180}}));
    ViewerWindow window(data);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The dialog is modal: looked at and closed from a timer while it runs.
    QStringList texts;
    int looks = 0;
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            if (++looks > 250) {  // five seconds: no dialog came
                look.stop();
            }
            return;
        }
        look.stop();
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            texts << label->text();
        }
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            texts << button->text() << button->toolTip();
        }
        dialog->reject();
    });
    look.start();
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!look.isActive(), 6000);
    QVERIFY2(!texts.isEmpty(), "no file dialog opened");
    const QString all = texts.join(QLatin1Char('|')).remove(QLatin1Char('&'));
    for (const char* german : {"Suchen in:", "Abbrechen", "Dateiname:"}) {
        QVERIFY2(all.contains(QLatin1String(german)), qPrintable(german + (": " + all)));
    }
    for (const char* english : {"Look in", "Cancel", "File name", "Files of type", "Back"}) {
        QVERIFY2(!all.contains(QLatin1String(english)), qPrintable(english + (": " + all)));
    }
}

void TestView::exportPicture_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("withScreen");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PNG") << "png" << true << QSize(640, 320);
    QTest::newRow("SVG") << "svg" << true << QSize(640, 320);
    QTest::newRow("PDF") << "pdf" << true << QSize(640, 320);
    QTest::newRow("PNG with no platform named and no display") << "png" << false << QSize(640, 320);
    QTest::newRow("PNG as wide as allowed") << "png" << true << QSize(8000, 300);
    QTest::newRow("PDF as tall as allowed") << "pdf" << true << QSize(400, 8000);
}

void TestView::exportPicture() {
    QFETCH(QString, suffix);
    QFETCH(bool, withScreen);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString data = dir.filePath("Daten.txt");
    write(data, dataFile({{10, 200}, {20, 180}, {30, 160}}));
    const QString out = dir.filePath("plot." + suffix);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!withScreen) {
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
    }

    const QString sizeText = QString("%1x%2").arg(size.width()).arg(size.height());
    const Run run = viewer({"--export", out, "--size", sizeText, data}, env);
    QCOMPARE(run.exitCode, 0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (suffix == "png") {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        QCOMPARE(image.size(), size);
        QVERIFY(pixelsOf(image, Plot::colour(1)) > 0);
    } else if (suffix == "svg") {
        QSvgRenderer svg(bytes);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBox(), QRect(QPoint(0, 0), size));
        // The size a browser or a document shows it at: CSS pixels of 1/96 in.
        QXmlStreamReader xml(bytes);
        QVERIFY(xml.readNextStartElement() && xml.name() == QLatin1String("svg"));
        QCOMPARE(cssPixels(xml.attributes().value("width").toString()), double(size.width()));
        QCOMPARE(cssPixels(xml.attributes().value("height").toString()), double(size.height()));
        QVERIFY(bytes.contains(Plot::colour(1).name().toLatin1()));
    } else {
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
        static const QRegularExpression box(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");
        const QRegularExpressionMatch m = box.match(QString::fromLatin1(bytes));
        QVERIFY(m.hasMatch());
        QCOMPARE(m.captured(1).toDouble(), double(size.width()));
        QCOMPARE(m.captured(2).toDouble(), double(size.height()));
    }
}

void TestView::exportRefuses_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no data file at all
    QTest::addColumn<QString>("outName");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("linkToData");  // outName a symbolic link to the data file
    QTest::newRow("bad file") << QByteArray(" 1\t 5\r\n 3\t 6\r\n") << "plot.png" << QStringList()
                              << 1 << "Daten.txt, Zeile 2: Nummer 3, erwartet 2" << false;
    QTest::newRow("missing file") << QByteArray() << "plot.png" << QStringList() << 1
                                  << "Daten.txt: keine solche Datei" << false;
    QTest::newRow("unknown suffix") << QByteArray(" 1\t 5\r\n") << "plot.gif" << QStringList() << 1
                                    << "das Format folgt aus der Endung" << false;
    QTest::newRow("output folder missing") << QByteArray(" 1\t 5\r\n") << "no/such/plot.png"
                                           << QStringList() << 1 << "nicht gespeichert" << false;
    QTest::newRow("a link to the data file")
        << QByteArray(" 1\t 5\r\n") << "plot.png" << QStringList() << 1
        << "das ist die Datendatei selbst" << true;
    QTest::newRow("bad size") << QByteArray(" 1\t 5\r\n") << "plot.png"
                              << QStringList{"--size", "640"} << 2 << "ungültige Größe: 640"
                              << false;
}

void TestView::exportRefuses() {
    QFETCH(QByteArray, content);
    QFETCH(QString, outName);
    QFETCH(QStringList, extra);
    QTemporaryDir dir;
    const QString data = dir.filePath("Daten.txt");
    if (!content.isEmpty()) {
        write(data, content);
    }
    const QString out = dir.filePath(outName);
    QFETCH(bool, linkToData);
    if (linkToData) {
        QVERIFY(QFile::link(data, out));
    }
    const Run run = viewer(QStringList{"--export", out} + extra + QStringList{data});
    QTEST(run.exitCode, "exitCode");
    QFETCH(QString, message);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    if (linkToData) {
        QCOMPARE(state(out), "link to " + data + ", file: " + QString::fromLatin1(content.toHex()));
    } else {
        QVERIFY(!QFile::exists(out));
    }
}

// Root exports into a shared folder where another user has put the
// picture's name as a link to a file of root's: the link is not followed,
// as the kernel itself would not, and root's file stays as it was.
void TestView::exportRefusesAPlantedLink() {
    SharedFolderFixture fixture;
    if (const QString why = fixture.make(QStringLiteral("plot.png")); !why.isEmpty()) {
        QSKIP(qPrintable(why));
    }
    const QString data = fixture.dir.filePath("Daten.txt");
    write(data, dataFile({{1}, {2}}));
    const Run run = viewer(QStringList{"--export", fixture.plantedLink, data});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("Verweis eines anderen Benutzers"), qPrintable(run.errors));
    QCOMPARE(fixture.rootsFileNow(), SharedFolderFixture::rootsContent());
    QVERIFY(QFileInfo(fixture.plantedLink).isSymLink());
    QCOMPARE(QDir(fixture.shared)
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"plot.png"});
}

// A usage error is told before Qt looks for a screen, so that it is told
// also where there is none, and Qt's own options do not count as errors.
void TestView::usageErrors_data() {
    QTest::addColumn<QStringList>("args");  // DATA and OUT stand for the two files
    QTest::addColumn<QString>("message");
    QTest::newRow("--size without --export")
        << QStringList{"--size", "10x10", "DATA"} << "--size gehört zu --export";
    QTest::newRow("Qt's -geometry before it")
        << QStringList{"-geometry", "900x540+420+0", "--size", "10x10", "DATA"}
        << "--size gehört zu --export";
    QTest::newRow("unknown option")
        << QStringList{"--colour", "DATA"} << "Unbekannte Option „--colour“.";
    QTest::newRow("unknown single-dash option")
        << QStringList{"-x", "DATA"} << "Unbekannte Option „-x“.";
    QTest::newRow("two files") << QStringList{"DATA", "DATA"} << "Unerwartetes Argument „";
    QTest::newRow("--export without a value")
        << QStringList{"--export"} << "Nach „--export“ fehlt der Wert.";
    QTest::newRow("size without height")
        << QStringList{"--export", "OUT", "--size", "640", "DATA"} << "ungültige Größe: 640";
    QTest::newRow("size zero") << QStringList{"--export", "OUT", "--size", "0x600", "DATA"}
                               << "ungültige Größe: 0x600";
    QTest::newRow("size one too wide")
        << QStringList{"--export", "OUT", "--size", "8001x600", "DATA"}
        << "Größe zu groß: 8001x600 (höchstens 8000x8000)";
    QTest::newRow("size far too tall")
        << QStringList{"--export", "OUT", "--size", "600x20000", "DATA"}
        << "Größe zu groß: 600x20000 (höchstens 8000x8000)";
}

void TestView::usageErrors() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const QString data = dir.filePath("Daten.txt");
    write(data, dataFile({{1}, {2}}));
    const QString out = dir.filePath("plot.png");
    args.replaceInStrings(QRegularExpression("^DATA$"), data);
    args.replaceInStrings(QRegularExpression("^OUT$"), out);
    // A platform that needs a screen, and none there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");

    const Run run = viewer(args, env);
    QCOMPARE(run.exitCode, 2);
    QFETCH(QString, message);
    QVERIFY2(run.errors.startsWith("qx736-view: " + message), qPrintable(run.errors));
    QVERIFY(run.errors.endsWith("\nHilfe: qx736-view --help\n"));
    QVERIFY(!QFile::exists(out));
}

// Without a display and without a platform named, the window cannot be
// made: one line says so and what works instead, where Qt would abort.
void TestView::windowWithoutADisplay() {
    QTemporaryDir dir;
    const QString data = dir.filePath("Daten.txt");
    write(data, dataFile({{1}, {2}}));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        env.remove(variable);
    }
    const Run run = viewer({data}, env);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors,
             QStringLiteral("qx736-view: Keine Anzeige für das Fenster (weder DISPLAY noch "
                            "WAYLAND_DISPLAY ist gesetzt); ohne Anzeige schreibt qx736-view "
                            "--export BILD das Bild in eine Datei.\n"));
    // A display that is named but does not answer: the same, not Qt“.s abort.
    int unused = 900;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) {
        ++unused;
    }
    QProcessEnvironment named = env;
    named.insert("DISPLAY", QStringLiteral(":%1").arg(unused));
    const Run unanswered = viewer({data}, named);
    QCOMPARE(unanswered.exitCode, 1);
    QCOMPARE(
        unanswered.errors,
        QStringLiteral("qx736-view: Keine Anzeige für das Fenster (die Anzeige \u201e:%1\u201c "
                       "antwortet nicht); ohne Anzeige schreibt qx736-view --export BILD das "
                       "Bild in eine Datei.\n")
            .arg(unused));
    // The export still needs none.
    const QString out = dir.filePath("plot.png");
    const Run exported = viewer({"--export", out, data}, env);
    QCOMPARE(exported.exitCode, 0);
    QVERIFY(QFile::exists(out));
}

// A picture replaces a file of its name only when the whole picture is
// written; anything other than a regular file there is left alone.
void TestView::exportOverwrites_data() {
    QTest::addColumn<QString>("there");  // what makeNode() puts at OUT
    QTest::addColumn<QString>("limit");  // "", "fail" or "kill": viewerWithSmallFiles()
    QTest::addColumn<int>("exitCode");   // -1: killed
    QTest::addColumn<QString>("message");
    QTest::newRow("an older file") << "file"
                                   << "" << 0 << "";
    QTest::newRow("a link to an older file") << "file link"
                                             << "" << 0 << "";
    QTest::newRow("a FIFO") << "fifo"
                            << "" << 1 << "plot.png nicht gespeichert: keine regul\u00e4re Datei";
    QTest::newRow("a folder") << "folder"
                              << "" << 1 << "plot.png nicht gespeichert: keine regul\u00e4re Datei";
    QTest::newRow("a link to a device")
        << "device link"
        << "" << 1 << "plot.png nicht gespeichert: keine regul\u00e4re Datei";
    QTest::newRow("no room for the picture")
        << "file"
        << "fail" << 1 << "plot.png nicht gespeichert: File too large";
    QTest::newRow("killed while writing") << "file"
                                          << "kill" << -1 << "";
}

void TestView::exportOverwrites() {
    QFETCH(QString, there);
    QFETCH(QString, limit);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString data = dir.filePath("Daten.txt");
    write(data, dataFile({{10, 200}, {20, 180}, {30, 160}}));
    const QString out = dir.filePath("plot.png");
    QVERIFY(makeNode(there, out));
    const QString before = state(out);
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System);

    const QStringList args{"--export", out, "--size", "640x320", data};
    const Run run = limit.isEmpty() ? viewer(args) : viewerWithSmallFiles(args, limit == "kill");
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    // Nothing left beside it, not even half a picture under another name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System), entries);
    if (exitCode != 0) {
        QCOMPARE(state(out), before);
        return;
    }
    QImage image;
    QVERIFY(image.load(out, "PNG"));
    QCOMPARE(image.size(), QSize(640, 320));
    QCOMPARE(QFileInfo(out).isSymLink(), there == "file link");
}

// A file its reader may not open is named as unreadable, with the system's
// reason; root reads it all the same.
void TestView::unreadableFile() {
    if (QStandardPaths::findExecutable("setpriv").isEmpty() || geteuid() != 0) {
        QSKIP("needs root and setpriv to run the viewer as another user");
    }
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString data = dir.filePath("Daten.txt");
    write(data, " 1\t 5\r\n");
    QVERIFY(QFile::setPermissions(data, {}));
    const QString out = dir.filePath("plot.png");

    QProcess p;
    p.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                        QStringLiteral(QX_VIEW_BINARY), "--export", out, data});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
    // The system's reason too in German, through Qt's translation.
    QVERIFY2(errors.contains(data + ": nicht lesbar: Zugriff verweigert"), qPrintable(errors));
    QVERIFY(!QFile::exists(out));

    QCOMPARE(viewer({"--export", out, data}).exitCode, 0);
    QVERIFY(QFile::exists(out));
}

// A picture its owner may not write stays as it is, for root too.
void TestView::readOnlyPicture() {
    if (QStandardPaths::findExecutable("setpriv").isEmpty() || geteuid() != 0) {
        QSKIP("needs root and setpriv to run the viewer as another user");
    }
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther | QFileDevice::ExeOther));
    const QString data = dir.filePath("Daten.txt");
    write(data, " 1\t 5\r\n");
    const QString out = dir.filePath("plot.png");
    write(out, "old");
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ReadOther));

    QProcess p;
    p.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                        QStringLiteral(QX_VIEW_BINARY), "--export", out, data});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(errors.contains(out + " nicht gespeichert: "), qPrintable(errors));
    QCOMPARE(state(out), "file: " + QString::fromLatin1(QByteArray("old").toHex()));

    // Root is kept out as well: the missing write permission is the
    // owner's way of saying "keep this".
    const auto asRoot = viewer({"--export", out, data});
    QCOMPARE(asRoot.exitCode, 1);
    QCOMPARE(state(out), "file: " + QString::fromLatin1(QByteArray("old").toHex()));

    // Once writable again, it is replaced.
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(viewer({"--export", out, data}).exitCode, 0);
    QImage image;
    QVERIFY(image.load(out, "PNG"));
}

// Only a regular file is read, also through a link. Anything else is
// refused before it is opened: opening a FIFO waits for a writer, and a
// device may act on being opened.
void TestView::notRegularInput_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("shown");
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("socket") << "socket" << false;
    QTest::newRow("link to a device") << "device link" << false;
    QTest::newRow("link to a data file") << "file link" << true;
}

void TestView::notRegularInput() {
    QFETCH(QString, kind);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    const QString data = dir.filePath("Daten.txt");
    QVERIFY(makeNode(kind, data));
    const QString refused = data + ": keine regul\u00e4re Datei";

    {
        const FifoWriterLater guard(data);
        const Loaded loaded = loadDataFile(data);
        QCOMPARE(loaded.kind, shown ? Loaded::Good : Loaded::Bad);
        if (!shown) {
            QCOMPARE(loaded.message, refused);
        }
        ViewerWindow window(data);
        QCOMPARE(window.plot()->problemText(), shown ? QString() : refused);
        QCOMPARE(pointCount(window.plot(), 0), shown ? 1 : 0);
    }

    const QString out = dir.filePath("plot.png");
    const FifoWriterLater guard(data);
    const Run run = viewer({"--export", out, data});
    QCOMPARE(run.exitCode, shown ? 0 : 1);
    QCOMPARE(QFile::exists(out), shown);
    if (!shown) {
        QVERIFY2(run.errors.contains("qx736-view: " + refused + "\n"), qPrintable(run.errors));
    }
    QCOMPARE(isFifo(data), kind == "fifo");
}

// Every option --help names is in the manual page too.
void TestView::helpMatchesManual() {
    QProcess p;
    p.start(QStringLiteral(QX_VIEW_BINARY), {"--help"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
    QFile manual(QStringLiteral(QX_VIEW_MANUAL));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(manual.readAll()).replace("\\-", "-");
    static const QRegularExpression option("--[a-z]+");
    QStringList options;
    for (auto it = option.globalMatch(help); it.hasNext();) {
        options << it.next().captured();
    }
    QVERIFY(options.contains("--export") && options.contains("--size"));
    // The keys of the window too, the time axis's among them.
    QVERIFY2(help.contains("Strg+T schaltet die Zeitachse zwischen Messung und Sekunden um"),
             qPrintable(help));
    for (const QString& o : options) {
        QVERIFY2(page.contains(o), qPrintable(o + " is missing from the manual page"));
    }
}

// The journal knows a file by its content: where a read-out wrote exactly
// these bytes, under any name, the curves take their channels' names and
// the time axis shows seconds; otherwise the file is shown as any file.
void TestView::knownFile_data() {
    QTest::addColumn<QString>("channels");
    QTest::addColumn<int>("measurements");
    QTest::addColumn<bool>("changed");  // one byte differs from what was read out
    QTest::addColumn<bool>("otherFile");
    QTest::addColumn<bool>("viaLink");
    QTest::addColumn<QStringList>("names");
    const QStringList known{"K2", "K4"};
    const QStringList plain{"K1", "K2"};
    QTest::newRow("as its read-out wrote it") << "2,4" << 3 << false << false << false << known;
    QTest::newRow("opened by another name") << "2,4" << 3 << false << false << true << known;
    QTest::newRow("a copy of another file") << "2,4" << 3 << false << true << false << known;
    QTest::newRow("changed since") << "2,4" << 3 << true << false << false << plain;
    QTest::newRow("another count") << "2,4" << 5 << false << false << false << plain;
    QTest::newRow("other channels") << "1" << 3 << false << false << false << plain;
}

void TestView::knownFile() {
    QFETCH(QString, channels);
    QFETCH(int, measurements);
    QFETCH(bool, changed);
    QFETCH(bool, otherFile);
    QFETCH(bool, viaLink);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", stateBefore); });

    const QString data = dir.filePath("Daten.txt");
    const QByteArray text = dataFile({{10, 200}, {20, 100}, {30, 0}});
    write(data, text);
    QByteArray readOut = text;
    if (changed) {
        readOut[readOut.indexOf("200")] = '3';
    }
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-120);
    QVERIFY(!journal::Journal().append(readoutEntry(otherFile ? dir.filePath("Andere.txt") : data,
                                                    readOut, channels, measurements, 250, at)));
    QString shown = data;
    if (viaLink) {
        shown = dir.filePath("heute.txt");
        QVERIFY(QFile::link(data, shown));
    }

    ViewerWindow window(shown);
    const bool known = names.first() == "K2";
    QCOMPARE(window.plot()->columnName(0), names[0]);
    QCOMPARE(window.plot()->columnName(1), names[1]);
    QCOMPARE(window.plot()->canvas()->graph(0)->name(), names[0]);
    QVERIFY2(window.plot()->statusText().contains(names[1] + ": min 0, max 200"),
             qPrintable(window.plot()->statusText()));
    QCOMPARE(window.secondsAction()->isEnabled(), known);
    QCOMPARE(window.plot()->showsSeconds(), known);
    // The viewer only reads: the file stays as it was.
    QFile f(data);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);
}

// The read-out notes its file just after the file is in place: a viewer
// that shows it at once learns the channels a moment later.
void TestView::knownOnceTheJournalHasIt() {
    QTemporaryDir dir;
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", stateBefore); });
    const QString data = dir.filePath("Daten.txt");
    const QByteArray text = dataFile({{10}, {20}});
    write(data, text);
    ViewerWindow window(data);
    QCOMPARE(window.plot()->columnName(0), QStringLiteral("K1"));
    QVERIFY(!journal::Journal().append(
        readoutEntry(data, text, "3", 2, 100, QDateTime::currentDateTimeUtc())));
    QTRY_COMPARE_WITH_TIMEOUT(window.plot()->columnName(0), QStringLiteral("K3"), 3000);
    QVERIFY(window.secondsAction()->isEnabled());
}

// Seconds from the first measurement, at 250 ms: measurement 9 is 2 s.
void TestView::secondsAxis() {
    QVector<QVector<int>> lines;
    for (int i = 0; i < 41; ++i) {
        lines << QVector<int>{i, 255 - i};
    }
    const datafile::Recording recording = datafile::parse(dataFile(lines)).recording;
    Plot plot;
    plot.resize(800, 400);
    plot.showRecording("Daten.txt", recording, Description{{2, 4}, 250, {}, {}, {}});
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QCPAxis* x = plot.canvas()->xAxis;
    // A known interval: seconds unless asked for measurements.
    QCOMPARE(x->label(), QStringLiteral("Zeit (s)"));
    plot.setTimeInSeconds(false);
    QCOMPARE(x->label(), QStringLiteral("Messung"));

    plot.setTimeInSeconds(true);
    QVERIFY(plot.showsSeconds());
    QCOMPARE(x->label(), QStringLiteral("Zeit (s)"));
    const QVector<double> ticks = x->tickVector();
    const QVector<QString> labels = x->tickVectorLabels();
    QVERIFY(!ticks.isEmpty());
    bool twoSeconds = false;
    for (int i = 0; i < ticks.size(); ++i) {
        QCOMPARE(labels[i], QLocale().toString((ticks[i] - 1) * 0.25, 'g', 6));
        twoSeconds = twoSeconds || (ticks[i] == 9 && labels[i] == QLocale().toString(2));
        // Every tick on a whole second at this zoom: ten seconds shown.
        QCOMPARE(std::fmod((ticks[i] - 1) * 0.25, 1.0), 0.0);
    }
    QVERIFY2(twoSeconds, qPrintable(QStringList(labels.begin(), labels.end()).join(' ') + " at " +
                                    QString::number(ticks.first())));
    // The cursor still names the measurement and the channels.
    const int middle = int(plot.canvas()->axisRect()->center().y());
    QTest::mouseMove(plot.canvas(), QPoint(int(std::lround(x->coordToPixel(5))), middle));
    QCOMPARE(plot.cursorText(), QStringLiteral("Messung 5: K2 = 4, K4 = 251"));

    plot.setTimeInSeconds(false);
    QCOMPARE(x->label(), QStringLiteral("Messung"));
    // Without an interval there are no seconds to show.
    plot.showRecording("Daten.txt", recording);
    plot.setTimeInSeconds(true);
    QVERIFY(!plot.showsSeconds());
    QCOMPARE(x->label(), QStringLiteral("Messung"));
    QCOMPARE(plot.columnName(0), QStringLiteral("K1"));
}

namespace {

channels::Channel channel(const QString& name, const QString& unit, double valueAt0,
                          double valueAt255, int decimals) {
    channels::Channel c;
    c.name = name;
    c.unit = unit;
    c.calibration = {0, valueAt0, 255, valueAt255};
    c.decimals = decimals;
    return c;
}

}  // namespace

// One value axis per unit: the first on the left, the second on the right,
// each further one an axis of its own further right; raw counts on a
// byte's axis of their own. The curves, the status line and the cursor in
// the units.
void TestView::unitsAndAxes_data() {
    QTest::addColumn<QList<channels::Channel>>("setup");
    QTest::addColumn<QList<int>>("axisOf");   // per column: 0 left, 1 right, 2.. further right
    QTest::addColumn<QStringList>("labels");  // per axis
    QTest::addColumn<QString>("figures");     // the status line's part of the first column
    const channels::Channel falling = channel("Innen", "°C", 80, -20, 1);
    const channels::Channel outside = channel("Außen", "°C", -40, 60, 0);
    const channels::Channel pressure = channel("Druck", "bar", 0, 10, 2);
    const channels::Channel humidity = channel("Feuchte", "%", 0, 100, 0);
    channels::Channel k4 = channels::defaultChannel(4);
    QTest::newRow("one unit") << QList<channels::Channel>{falling, outside} << QList<int>{0, 0}
                              << QStringList{"Innen, Außen [°C]"}
                              << "Innen: min -20.0 °C, max 80.0 °C, Mittel 34.55 °C";
    QTest::newRow("two units") << QList<channels::Channel>{falling, pressure} << QList<int>{0, 1}
                               << QStringList{"Innen [°C]", "Druck [bar]"}
                               << "Innen: min -20.0 °C, max 80.0 °C";
    QTest::newRow("three units and raw counts")
        << QList<channels::Channel>{pressure, humidity, falling, k4} << QList<int>{0, 1, 2, 3}
        << QStringList{"Druck [bar]", "Feuchte [%]", "Innen [°C]", "Rohwert"}
        << "Druck: min 0.00 bar, max 10.00 bar, Mittel 4.545 bar";
    QTest::newRow("nothing set up")
        << QList<channels::Channel>{channels::defaultChannel(1), channels::defaultChannel(3)}
        << QList<int>{0, 0} << QStringList{"Wert"} << "K1: min 0, max 255, Mittel 115.9";
}

void TestView::unitsAndAxes() {
    QFETCH(QList<channels::Channel>, setup);
    QFETCH(QList<int>, axisOf);
    QFETCH(QStringList, labels);
    QFETCH(QString, figures);
    const ScopedLocale c(QLocale::c());
    // Each column from 0 to 255 and back: its ends are the calibration's.
    QVector<QVector<int>> lines;
    for (int i = 0; i < 11; ++i) {
        lines << QVector<int>(setup.size(), i <= 5 ? i * 51 : (10 - i) * 51);
    }
    const datafile::Recording recording = datafile::parse(dataFile(lines)).recording;
    QList<int> numbers;
    for (int i = 0; i < setup.size(); ++i) {
        numbers << (setup.size() == 2 ? 1 + 2 * i : i + 1);
    }
    Plot plot;
    plot.resize(900, 400);
    plot.showRecording("Daten.txt", recording, Description{numbers, 1000, {}, {}, setup});
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QCustomPlot* canvas = plot.canvas();
    QList<QCPAxis*> axes{canvas->yAxis};
    axes += canvas->axisRect()->axes(QCPAxis::atRight);
    for (int col = 0; col < setup.size(); ++col) {
        QCPAxis* axis = canvas->graph(col)->valueAxis();
        QCOMPARE(axes.indexOf(axis), axisOf[col]);
        // The curve in the unit: raw 255 at measurement 6.
        QCOMPARE(canvas->graph(col)->data()->at(5)->value,
                 channels::calibrated(setup[col].calibration, 255));
        QVERIFY(axis->range().contains(channels::calibrated(setup[col].calibration, 0)));
        QVERIFY(axis->range().contains(channels::calibrated(setup[col].calibration, 255)));
        QCOMPARE(canvas->graph(col)->name(), channels::columnTitle(setup[col]));
    }
    for (int a = 0; a < labels.size(); ++a) {
        QCOMPARE(axes[a]->label(), labels[a]);
        QVERIFY(axes[a]->ticks());
    }
    // The right-hand frame has no ticks of its own where there is one unit.
    QCOMPARE(canvas->yAxis2->ticks(), labels.size() > 1);
    QVERIFY2(plot.statusText().contains(figures), qPrintable(plot.statusText()));
    QCOMPARE(plot.statusText().contains(
                 "Rohwerte: für die Kanäle dieses Loggers ist nichts eingerichtet"),
             labels == QStringList{"Wert"});
    const int middle = int(canvas->axisRect()->center().y());
    QTest::mouseMove(canvas, QPoint(int(std::lround(canvas->xAxis->coordToPixel(6))), middle));
    QVERIFY2(plot.cursorText().startsWith(
                 "Messung 6: " + plot.columnName(0) + " = " +
                 plot.valueText(0, channels::calibrated(setup[0].calibration, 255))),
             qPrintable(plot.cursorText()));

    // The next file of no known recording takes the extra axes away again.
    plot.showRecording("Daten.txt", recording);
    QCOMPARE(canvas->axisRect()->axes(QCPAxis::atRight).size(), 1);
    QCOMPARE(canvas->graph(0)->valueAxis(), canvas->yAxis);
    QCOMPARE(canvas->yAxis->label(), QStringLiteral("Wert"));
    QVERIFY(!canvas->yAxis2->ticks());
}

// Ctrl+R writes the report, Ctrl+E the table through the export (in the
// format chosen), and the channels dialog's set-up is kept for the file's
// logger and shown at once. The data file is only read.
void TestView::reportExportAndChannels() {
    QTemporaryDir dir;
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_STATE_HOME", stateBefore);
        qputenv("XDG_CONFIG_HOME", configBefore);
    });
    const QString data = dir.filePath("Daten.txt");
    const QByteArray text = dataFile({{0, 10}, {255, 20}, {51, 30}});
    write(data, text);
    QVERIFY(!journal::Journal().append(
        readoutEntry(data, text, "2,4", 3, 500, QDateTime::currentDateTimeUtc())));

    ViewerWindow window(data);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString asked;
    QString chosenFilter;
    QString answer;
    window.setFileAsker([&](QWidget*, const QString& title, const QString& suggested,
                            const QStringList& filters, QString* chosen) {
        asked = title + " | " + suggested + " | " + filters.join(';');
        *chosen = chosenFilter;
        return answer;
    });
    window.setSetupEditor([](QWidget*, const QString& device, const channels::Setup& setup) {
        channels::Setup edited = setup;
        edited.channels[1] = channel("Druck", "bar", 0, 10, 1);
        return device == "/dev/ttyUSB0" ? std::optional<channels::Setup>(edited) : std::nullopt;
    });

    // A damaged set-up file is said, and not replaced by the dialog.
    const QString setupFile = channels::Store().fileName();
    QVERIFY(QDir().mkpath(QFileInfo(setupFile).path()));
    write(setupFile, "{ kaputt");
    window.reload();
    QVERIFY2(
        window.plot()->problemText().startsWith("Die Einrichtung der Kanäle ließ sich nicht lesen"),
        qPrintable(window.plot()->problemText()));
    QCOMPARE(window.plot()->columnName(0), QStringLiteral("K2"));
    window.editChannels();
    QVERIFY2(window.lastError().startsWith("Die Kanäle wurden nicht gespeichert"),
             qPrintable(window.lastError()));
    QCOMPARE(QFile(setupFile).size(), qint64(8));
    // The box is the window's: closed, as the operator would, before going on.
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        box->close();
    }
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(QFile::remove(setupFile));
    window.reload();
    QCOMPARE(window.plot()->problemText(), QString());

    window.editChannels();
    QCOMPARE(window.lastError(), QString());
    QCOMPARE(channels::Store().setupFor("/dev/ttyUSB0").channels[1].name, QStringLiteral("Druck"));
    QCOMPARE(window.plot()->columnName(0), QStringLiteral("Druck"));
    QCOMPARE(window.plot()->columnName(1), QStringLiteral("K4"));
    QVERIFY2(window.plot()->statusText().contains("Druck: min 0.0 bar, max 10.0 bar"),
             qPrintable(window.plot()->statusText()));

    answer = dir.filePath("Bericht");
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(asked, "Bericht speichern | " + dir.filePath("Daten.pdf") + " | PDF (*.pdf)");
    QCOMPARE(window.lastError(), QString());
    QFile pdf(answer + ".pdf");
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");

    struct Case {
        QString filter;
        QByteArray begins;
    };
    for (const Case& c :
         {Case{"Excel, deutsch (*.csv)",
               "\xEF\xBB\xBFMessung;Zeit;Sekunden;Druck [bar];K4;Druck roh;K4 roh\r\n"},
          Case{"CSV (*.csv)", "Messung,Zeit,Sekunden,Druck [bar],K4,Druck roh,K4 roh\r\n"}}) {
        chosenFilter = c.filter;
        answer = dir.filePath(c.filter.left(3));
        QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(window.lastError(), QString());
        QFile table(answer + ".csv");
        QVERIFY2(table.open(QIODevice::ReadOnly), qPrintable(asked));
        const QByteArray written = table.readAll();
        QVERIFY2(written.startsWith(c.begins), written.constData());
        // Three measurements, each a row; the second's count 255 is 10 bar.
        QCOMPARE(written.count("\r\n"), 4);
        QVERIFY2(written.contains(c.filter.startsWith("Excel") ? ";10,0;" : ",10.0,"),
                 written.constData());
    }
    QCOMPARE(asked.section(" | ", 1),
             dir.filePath("Daten.csv") + " | Excel, deutsch (*.csv);CSV (*.csv)");

    // The data file itself, or a link to it, chosen in the dialog (which
    // asks whether to replace it) is refused, by the report and the table.
    QVERIFY(QFile::link(data, dir.filePath("Link.pdf")));
    for (const QString& name : {data, dir.filePath("Link.pdf")}) {
        for (const Qt::Key key : {Qt::Key_R, Qt::Key_E}) {
            answer = name;
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(&window, key, Qt::ControlModifier);
            QVERIFY2(window.lastError().contains("die Datendatei selbst"),
                     qPrintable(name + ": " + window.lastError()));
            for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
                box->close();
            }
        }
    }
    QFile f(data);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);
    f.close();

    // A file gone bad since: the picture keeps the last good recording, but
    // no report is made of content that is no longer there.
    replace(data, "1\t0\r\n2\t999\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(!window.plot()->problemText().isEmpty(), 5000);
    answer = dir.filePath("Später.pdf");
    // The shortcut needs its window active, which a closed box may not
    // hand back on this platform.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    QVERIFY2(window.lastError().contains("Zeile 2: Wert 999 liegt nicht zwischen 0 und 255"),
             qPrintable(window.lastError()));
    QVERIFY(!QFile::exists(answer));
}

// The dialog keeps a set-up that cannot be used from being saved: it stays
// open and says why.
void TestView::channelsDialogRefuses_data() {
    QTest::addColumn<int>("field");  // of K1: 0 raw a, 1 value A, 2 raw b, 3 value B
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a single raw point") << 2 << 0.0 << true;
    QTest::newRow("a falling line") << 3 << -50.0 << false;
}

void TestView::channelsDialogRefuses() {
    QFETCH(int, field);
    QFETCH(double, value);
    QFETCH(bool, refused);
    channels::Setup setup = channels::defaultSetup();
    setup.channels[0] = channel("Innen", "°C", 0, 100, 1);
    ChannelsDialog dialog("/dev/ttyUSB0", setup);
    const QList<QDoubleSpinBox*> boxes = dialog.findChildren<QDoubleSpinBox*>();
    QCOMPARE(boxes.size(), 4 * channels::ChannelCount);
    boxes[field]->setValue(value);
    dialog.open();
    dialog.accept();
    QCOMPARE(dialog.isVisible(), refused);
    QCOMPARE(dialog.problem().isEmpty(), !refused);
    QCOMPARE(dialog.result() == QDialog::Accepted, !refused);
    QCOMPARE(dialog.setup().channels[0].name, QStringLiteral("Innen"));
}

QTEST_MAIN(TestView)
#include "test_view.moc"
