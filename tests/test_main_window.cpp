#include "application.h"
#include "console_options.h"
#include "console_stop_signals.h"
#include "fake_line.h"
#include "german.h"
#include "journal.h"
#include "main_window.h"
#include "nubik.h"
#include "port_lending.h"
#include "protocol.h"
#include "pty_pair.h"
#include "sim_process.h"
#include "window_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>

#include <signal.h>
#include <sys/stat.h>

namespace {

// A window on a fake line whose messages are collected, never shown.
struct Fixture {
    ScopedFakeLine line;
    std::unique_ptr<QX736_Auslesen> window = std::make_unique<QX736_Auslesen>();
    QList<messages::Message> shown;
    QStringList callsWhenShown;

    Fixture() {
        window->setMessageSink([this](const messages::Message& m) {
            shown << m;
            callsWhenShown = line->calls;
        });
    }
};

QString className(layout::Kind kind) {
    switch (kind) {
        case layout::Kind::TextBox:
            return QStringLiteral("QLineEdit");
        case layout::Kind::Label:
            return QStringLiteral("QLabel");
        case layout::Kind::CheckBox:
            return QStringLiteral("QCheckBox");
        case layout::Kind::Button:
            return QStringLiteral("QPushButton");
        case layout::Kind::ScrollBar:
            return QStringLiteral("QScrollBar");
    }
    return QString();
}

nubik::LineFailure forbidden() {
    nubik::LineFailure f;
    f.kind = nubik::FailureKind::PermissionDenied;
    f.settings = QStringLiteral("COM1:9600,N,8,1");
    f.device = QStringLiteral("/dev/ttyS0");
    f.reason = QStringLiteral("Permission denied");
    f.group = QStringLiteral("dialout");
    return f;
}

// Whether the process has a handler of its own for SIGTERM.
bool catchesSigterm(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        }
    }
    return false;
}

// What the journal knows of COM1's logger, written as the programs write it.
void journalled(const QList<journal::Event>& events, int count = 7) {
    const journal::Journal j;
    const QString key = journal::deviceKey(nubik::portDevice(1));
    QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (journal::Event event : events) {
        journal::Entry e;
        e.event = event;
        e.device = key;
        e.at = at;
        at = at.addSecs(1);
        if (event == journal::Event::Transfer) {
            e.count = count;
            e.channels = QStringLiteral("1");
            e.interval = 100000;
        }
        if (event == journal::Event::Readout) {
            e.file = QStringLiteral("/tmp/Daten.txt");
            e.measurements = count;
        }
        QVERIFY(!j.append(e));
    }
}

// Asks the window for its port from another thread, as qx736-cli does from
// another process, while this one goes on serving the window's events.
session::LendAnswer askForThePort() {
    std::atomic<bool> done{false};
    session::LendAnswer answer = session::LendAnswer::NoWindow;
    std::thread asker([&] {
        answer = session::askToLend(journal::deviceKey(nubik::portDevice(1)));
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    asker.join();
    return answer;
}

const QStringList loadSequence = {QStringLiteral("open COM1:9600,N,8,1"),
                                  QStringLiteral("timeout 300"), QStringLiteral("timeinit")};

// The console program on the offscreen platform, its COM1 on a device that
// is not there; killed at the end of the test if it still runs.
struct ConsoleProgram {
    QProcess process;

    ConsoleProgram() = default;
    ConsoleProgram(const ConsoleProgram&) = delete;
    ConsoleProgram& operator=(const ConsoleProgram&) = delete;
    ~ConsoleProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    bool start(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("NUBIK_COM1", "/nonexistent/qx736-test-device");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QX_CONSOLE_BINARY), args);
        return process.waitForStarted(10000);
    }
};

}  // namespace

Q_DECLARE_METATYPE(journal::Event)
Q_DECLARE_METATYPE(messages::Message)

class TestMainWindow : public QObject {
    Q_OBJECT

  private slots:
    // Qt's own texts in German, as the program has them.
    void initTestCase() { QVERIFY(session::installGermanTexts()); }

    // Every test starts with an empty journal, so that a recording another
    // test started does not bring up the question before a transfer.
    void init() {
        journalHome_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", QFile::encodeName(journalHome_->path()));
    }

    // Every row of the window's table, as the built window holds it.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<int>("tabIndex");
        for (const layout::ControlLayout& e : layout::controlTable()) {
            QTest::newRow(e.name) << QString::fromLatin1(e.name) << className(e.kind)
                                  << QString::fromUtf8(e.text) << e.checked
                                  << QRect(e.left, e.top, e.width, e.height) << e.tabIndex;
        }
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, checked);
        QFETCH(QRect, twips);
        QFETCH(int, tabIndex);
        QX736_Auslesen window;
        QWidget* w = window.findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
        QCOMPARE(w->geometry(),
                 QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
        QCOMPARE(w->property("tabIndex").toInt(), tabIndex);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            QCOMPARE(e->text(), text);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            QCOMPARE(l->text(), text);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            QCOMPARE(b->text(), text);
        }
        if (auto* c = qobject_cast<QCheckBox*>(w)) {
            QCOMPARE(c->isChecked(), checked);
        }
        if (auto* s = qobject_cast<QScrollBar*>(w)) {
            QCOMPARE(s->minimum(), 0);
            QCOMPARE(s->value(), 0);
            QCOMPARE(s->orientation(), Qt::Horizontal);
        }
    }

    void window() {
        QX736_Auslesen window;
        QCOMPARE(window.objectName(), QStringLiteral("QX736_Auslesen"));
        QCOMPARE(window.windowTitle(), QStringLiteral("QX736 Starten und Auslesen"));
        QCOMPARE(window.size(), QSize(5985 / 15, 3420 / 15));
        QCOMPARE(window.children().size(), 16);
    }

    // Tab walks the focusable controls in the order of their tab indices.
    void tabOrder() {
        QX736_Auslesen window;
        QStringList expected;
        QList<QWidget*> all = window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        std::sort(all.begin(), all.end(), [](QWidget* a, QWidget* b) {
            return a->property("tabIndex").toInt() < b->property("tabIndex").toInt();
        });
        for (QWidget* w : all) {
            if (w->focusPolicy() & Qt::TabFocus) {
                expected << w->objectName();
            }
        }
        QCOMPARE(expected.first(), QStringLiteral("Reset"));
        QStringList walked;
        QWidget* w = window.controls().Reset;
        for (int i = 0; i < expected.size(); ++i) {
            walked << w->objectName();
            do {
                w = w->nextInFocusChain();
            } while (!(w->focusPolicy() & Qt::TabFocus));
        }
        QCOMPARE(walked, expected);
    }

    // The message box is wide enough for each line of its detail: the
    // advice with a device's long stable name is not broken at a slash.
    void messageBoxKeepsLinesWhole_data() {
        QTest::addColumn<int>("source");
        QTest::newRow("started with --port") << int(nubik::DeviceSource::Option);
        QTest::newRow("started with NUBIK_COM1") << int(nubik::DeviceSource::Variable);
    }
    void messageBoxKeepsLinesWhole() {
        QFETCH(int, source);
        nubik::LineFailure missing;
        missing.kind = nubik::FailureKind::NotFound;
        missing.settings = QStringLiteral("COM1:9600,N,8,1");
        missing.device = QStringLiteral("/dev/ttyUSB0");
        missing.reason = QStringLiteral("No such file or directory");
        missing.source = nubik::DeviceSource(source);
        missing.ports = {{"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "A9X3",
                          "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X3-if00-port0",
                          "0403:6001"}};
        const messages::Message message = messages::comInterfaceError(missing);
        const QString advice = message.detail.section('\n', -1);
        QVERIFY2(advice.contains("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X3-if00-port0"),
                 qPrintable(advice));

        const std::unique_ptr<QMessageBox> box = makeMessageBox(nullptr, message);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const auto* detail = box->findChild<QLabel*>("qt_msgbox_informativelabel");
        QVERIFY(detail);
        // Every line the screen has room for stands whole, the advice
        // above all; a longer one (a port's whole description) may wrap at
        // its blanks.
        const int room = box->screen()->availableGeometry().width() * 4 / 5;
        QVERIFY(detail->fontMetrics().horizontalAdvance(advice) < room);
        for (const QString& line : message.detail.split('\n')) {
            const int needs = detail->fontMetrics().horizontalAdvance(line);
            if (needs >= room) {
                continue;
            }
            QVERIFY2(needs <= detail->contentsRect().width(),
                     qPrintable(QStringLiteral("%1 px wide for: %2")
                                    .arg(detail->contentsRect().width())
                                    .arg(line)));
        }
        box->close();
    }

    // On a screen 800 pixels wide no box cuts its text: a long detail
    // wraps, and a word wider than the box (a long name with no blank and
    // no slash) breaks where it must; the box stays on the screen.
    void messageBoxCutsNothing_data() {
        QTest::addColumn<messages::Message>("message");
        const QString longName =
            "Versuchsreihe_2027_Tag_01_Kanal_1_und_3_Temperatur_im_Ofen_bei_300_Grad_Celsius_"
            "und_der_Name_geht_noch_weiter.txt";
        QTest::newRow("folder missing") << messages::nameRefused(
            "Messungen/Daten.txt",
            filecheck::Refusal{filecheck::Reason::FolderMissing, "Messungen",
                               "Die Datei oder das Verzeichnis konnte nicht gefunden werden"});
        QTest::newRow("a name too long for one line") << messages::nameRefused(
            longName, filecheck::Refusal{filecheck::Reason::ReadOnlyFile, longName, ""});
        QTest::newRow("a folder too long for one line") << messages::nameRefused(
            longName + "/Daten.txt",
            filecheck::Refusal{filecheck::Reason::FolderMissing, longName, "No such file"});
        QTest::newRow("line disturbed") << messages::lineDisturbed(3, 100, longName);
        QTest::newRow("not sent, long headline")
            << messages::Message{procedures::Kind::NotSent, "Nicht gesendet: " + longName, "kurz"};
    }
    void messageBoxCutsNothing() {
        QFETCH(messages::Message, message);
        const std::unique_ptr<QMessageBox> box = makeMessageBox(nullptr, message);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY2(screen.contains(box->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 box on a %3 px screen")
                                .arg(box->frameGeometry().width())
                                .arg(box->frameGeometry().height())
                                .arg(screen.width())));
        for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            const auto* label = box->findChild<QLabel*>(name);
            QVERIFY(label);
            const QString said = QString(name) == "qt_msgbox_label" ? message.text : message.detail;
            // All of it there, only ever with places to break added.
            QCOMPARE(QString(label->text()).remove(QChar(0x200B)), said);
            QVERIFY2(label->minimumSizeHint().width() <= label->width(),
                     qPrintable(QStringLiteral("%1: needs %2 px, has %3")
                                    .arg(name)
                                    .arg(label->minimumSizeHint().width())
                                    .arg(label->width())));
            QVERIFY(label->heightForWidth(label->width()) <= label->height());
        }
        box->close();
    }

    // The control with tab index 0 has the focus when the window opens.
    void focusAtStart() {
        Fixture f;
        f.window->load();
        f.window->show();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QCOMPARE(QApplication::focusWidget(), f.window->controls().Reset);
    }

    // The captions were laid out for a narrow 8-point font; whatever face this
    // machine has, each must be whole inside the part of its control that
    // shows (Check4 covers part of Check3; Label3 runs past the window's edge).
    void captionsFit() {
        QX736_Auslesen window;
        const QList<QWidget*> all =
            window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* w : all) {
            if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w)) {
                continue;
            }
            QRect visible = w->geometry() & window.rect();
            for (int i = all.indexOf(w) + 1; i < all.size(); ++i) {
                const QRect over = all[i]->geometry() & visible;
                if (!over.isEmpty() && over.left() > visible.left()) {
                    visible.setRight(over.left() - 1);
                }
            }
            // Where the text is drawn, relative to the control's left edge.
            QRect textArea(QPoint(0, 0), w->size());
            QString text;
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                QStyleOptionButton option;
                option.initFrom(box);
                option.rect = textArea;
                option.text = box->text();
                textArea = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
                text = box->text();
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin);
                textArea.adjust(margin, 0, -margin, 0);
                text = button->text();
            } else {
                text = static_cast<QLabel*>(w)->text();
            }
            const int end = textArea.left() + w->fontMetrics().horizontalAdvance(text);
            const int shows = visible.width();
            QVERIFY2(end <= shows,
                     qPrintable(QStringLiteral("\"%1\" in %2 ends at %3 px, %4 px show")
                                    .arg(text, w->objectName())
                                    .arg(end)
                                    .arg(shows)));
            if (qobject_cast<QPushButton*>(w)) {
                QVERIFY(end <= textArea.right() + 1);
            }
            QVERIFY2(w->fontMetrics().height() <= visible.height(), qPrintable(w->objectName()));
        }
    }

    void load_data() {
        QTest::addColumn<int>("openResult");
        QTest::addColumn<bool>("message");
        QTest::newRow("open gives 1") << 1 << false;
        QTest::newRow("open gives 0") << 0 << true;
        QTest::newRow("open gives a negative value") << -5 << false;
    }
    void load() {
        QFETCH(int, openResult);
        QFETCH(bool, message);
        Fixture f;
        f.line->openResult = qint16(openResult);
        if (openResult == 0) {
            f.line->lineState = {false, forbidden()};
        }
        QVERIFY(f.window->load());
        QCOMPARE(f.line->calls, loadSequence);
        QCOMPARE(f.shown.size(), message ? 1 : 0);
        if (message) {
            QCOMPARE(f.shown[0].kind, messages::Kind::ComInterfaceError);
            QCOMPARE(f.shown[0].text, QStringLiteral("COM Interface Error"));
            // The line's failure, worded with what to do about it.
            QVERIFY2(f.shown[0].detail.startsWith("/dev/ttyS0: Permission denied.\n"),
                     qPrintable(f.shown[0].detail));
            QVERIFY2(f.shown[0].detail.contains("sudo adduser $USER dialout"),
                     qPrintable(f.shown[0].detail));
            // Shown before the time-out is set and before the window appears.
            QCOMPARE(f.callsWhenShown, QStringList{loadSequence.first()});
            QVERIFY(!f.window->isVisible());
        }
        // Whatever the open gave, the window opens with its initial values
        // and every control enabled.
        f.window->show();
        const Controls& c = f.window->controls();
        QCOMPARE(c.Text2->text(), QStringLiteral("100"));
        QCOMPARE(c.Text3->text(), QStringLiteral("100"));
        QCOMPARE(c.Text1->text(), QStringLiteral("Daten.txt"));
        QVERIFY(c.Check1->isChecked());
        for (QWidget* w : f.window->findChildren<QWidget*>()) {
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        }
    }

    void singleCommands_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("byte");
        QTest::newRow("Reset/Stop three times") << "Reset" << 3 << 0;
        QTest::newRow("Programmstart") << "Programmstart" << 1 << 6;
        QTest::newRow("Starten") << "Command1" << 1 << 9;
    }
    void singleCommands() {
        QFETCH(QString, button);
        QFETCH(int, clicks);
        QFETCH(int, byte);
        Fixture f;
        f.window->load();
        f.window->show();
        f.line->calls.clear();
        auto* b = f.window->findChild<QPushButton*>(button);
        QVERIFY(b);
        for (int i = 0; i < clicks; ++i) {
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QStringList expected;
        for (int i = 0; i < clicks; ++i) {
            expected << QStringLiteral("send %1").arg(byte);
        }
        // Only the bytes: no pause, no read, nothing else.
        QCOMPARE(f.line->calls, expected);
        QCOMPARE(f.window->controls().Text2->text(), QStringLiteral("100"));
        QCOMPARE(f.window->controls().Label1->text(), QString());
        QCOMPARE(f.shown.size(), 0);
    }

    // A command that ends with the line not open (the device missing, or
    // lost while sending) says once what did not go out, and where to.
    void commandNotSent_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Übertragen") << "Messung"
                                    << "Übertragen";
        QTest::newRow("Reset/Stop") << "Reset"
                                    << "Reset/Stop";
        QTest::newRow("Programmstart") << "Programmstart"
                                       << "Programmstart";
        QTest::newRow("Starten") << "Command1"
                                 << "Starten";
    }
    void commandNotSent() {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        Fixture f;
        f.window->load();
        f.window->show();
        f.window->controls().Text2->setText(QStringLiteral("70000"));
        nubik::LineFailure gone;
        gone.kind = nubik::FailureKind::Gone;
        gone.device = QStringLiteral("/dev/ttyUSB0");
        gone.reason = QStringLiteral("No such file or directory");
        f.line->lineState = {false, gone};

        QTest::mouseClick(f.window->findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.shown[0].kind, messages::Kind::NotSent);
        QCOMPARE(f.shown[0].text, "Nicht gesendet: " + caption);
        QVERIFY2(f.shown[0].detail.startsWith("/dev/ttyUSB0: No such file or directory"),
                 qPrintable(f.shown[0].detail));
        // Told after the handler had handed all its bytes to the line.
        QCOMPARE(f.callsWhenShown, f.line->calls);
        // A transfer still shows what it would have sent.
        QCOMPARE(f.window->controls().Text2->text(),
                 button == "Messung" ? QStringLiteral("60000") : QStringLiteral("70000"));
    }

    // A stop signal closes the window while load() waits for the start-up
    // box (StopSignals closes the box first): the window is not to open.
    void closedDuringStartupMessage() {
        Fixture f;
        f.line->openResult = 0;
        f.line->lineState = {false, forbidden()};
        f.window->setMessageSink([&f](const messages::Message&) { f.window->close(); });
        QVERIFY(!f.window->load());
        QVERIFY(!f.window->isVisible());
        QCOMPARE(f.line->calls, loadSequence);
        f.window.reset();
        QCOMPARE(f.line->count(QStringLiteral("close")), 1);
    }

    // The same with the real modal box and the real signal: the signal
    // answers the box, and load() says the window is not to open.
    void stopSignalAnswersTheStartupBox() {
        Fixture f;
        f.line->openResult = 0;
        f.line->lineState = {false, forbidden()};
        f.window->setMessageSink([&f](const messages::Message& m) { showMessageBox(nullptr, m); });
        new StopSignals(f.window.get());

        bool raised = false;
        bool rescued = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!raised && QApplication::activeModalWidget()) {
                raised = true;
                ::raise(SIGTERM);
            }
        });
        // Should the signal not answer the box, this does, so the test ends.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                rescued = true;
                box->close();
            }
        });
        poll.start();
        rescue.start(10000);
        const bool goOn = f.window->load();
        QVERIFY(raised);
        QVERIFY(!rescued);
        QVERIFY(!goOn);
    }

    // The console program itself, started with its device missing: SIGTERM
    // while the box is up ends it; it does not wait for OK and then open
    // its window.
    void stopSignalEndsTheProgramAtStartup() {
        ConsoleProgram program;
        QVERIFY(program.start({}));
        QProcess& console = program.process;
        // Once SIGTERM is caught the stop signals are in place, and the box
        // comes next; a signal before its event loop runs waits in the pipe.
        QTRY_VERIFY_WITH_TIMEOUT(catchesSigterm(console.processId()), 10000);
        ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
        QVERIFY2(console.waitForFinished(10000), "still running 10 s after SIGTERM");
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 0);
    }

    // qx736's own options, read before the application object exists
    // (only --help and --version) and after Qt has taken its own.
    void consoleOptions_data() {
        QTest::addColumn<bool>("beforeDisplay");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitStatus");  // -1: the program goes on
        QTest::addColumn<QString>("result");  // port|trace, the start of what is printed
        QTest::newRow("nothing") << false << QStringList{} << -1 << "|";
        QTest::newRow("--port") << false << QStringList{"--port", "/dev/ttyUSB0"} << -1
                                << "/dev/ttyUSB0|";
        QTest::newRow("--port=COM2 and --trace")
            << false << QStringList{"--trace", "t.log", "--port=COM2"} << -1 << "COM2|t.log";
        QTest::newRow("--help") << false << QStringList{"--port", "x", "--help"} << 0
                                << "Aufruf: qx736 ";
        QTest::newRow("--version") << false << QStringList{"--version"} << 0
                                   << QStringLiteral("qx736 %1\n").arg(QX736_VERSION);
        QTest::newRow("an unknown option")
            << false << QStringList{"--bogus"} << 2 << "qx736: Unbekannte Option „--bogus“.";
        QTest::newRow("an argument") << false << QStringList{"Daten.txt"} << 2
                                     << "qx736: Unerwartetes Argument „Daten.txt“.";
        QTest::newRow("a missing value")
            << false << QStringList{"--port"} << 2 << "qx736: Nach „--port“ fehlt der Wert.";
        QTest::newRow("an empty value")
            << false << QStringList{"--trace="} << 2 << "qx736: --trace braucht einen Wert";
        QTest::newRow("--port twice") << false << QStringList{"--port", "a", "--port", "b"} << 2
                                      << "qx736: --port ist mehr als einmal angegeben.";
        // Before Qt has seen them: Qt's options and their values are not
        // errors, anything else is, so also without a display.
        QTest::newRow("early: Qt's options")
            << true
            << QStringList{"-platform", "offscreen",        "-style=Fusion", "-reverse",  "--port",
                           "x",         "-qwindowgeometry", "600x400+0+0",   "--display", ":1"}
            << -1 << "|";
        QTest::newRow("early: an unknown option")
            << true << QStringList{"-platform", "offscreen", "--bogus"} << 2
            << "qx736: Unbekannte Option „--bogus“.";
        QTest::newRow("early: an argument") << true << QStringList{"-style", "Fusion", "Daten.txt"}
                                            << 2 << "qx736: Unerwartetes Argument „Daten.txt“.";
        QTest::newRow("early: --help after Qt's options")
            << true << QStringList{"-platform", "xcb", "--help"} << 0 << "Aufruf: qx736 ";
        QTest::newRow("early: --version") << true << QStringList{"--version"} << 0
                                          << QStringLiteral("qx736 %1\n").arg(QX736_VERSION);
    }
    void consoleOptions() {
        QFETCH(bool, beforeDisplay);
        QFETCH(QStringList, args);
        QFETCH(int, exitStatus);
        QFETCH(QString, result);
        const QStringList line = QStringList{"qx736"} + args;
        const consoleOptions::Outcome out =
            beforeDisplay ? consoleOptions::beforeDisplay(line) : consoleOptions::parse(line);
        QCOMPARE(out.exitStatus.value_or(-1), exitStatus);
        if (exitStatus < 0) {
            QCOMPARE(out.port + "|" + out.trace, result);
            QCOMPARE(out.standardOutput + out.standardError, QString());
        } else if (exitStatus == 0) {
            QVERIFY2(out.standardOutput.startsWith(result), qPrintable(out.standardOutput));
            QCOMPARE(out.standardError, QString());
        } else {
            QVERIFY2(out.standardError.startsWith(result), qPrintable(out.standardError));
            QVERIFY(out.standardError.endsWith("\nHilfe: qx736 --help\n"));
            QCOMPARE(out.standardOutput, QString());
        }
    }

    // The program answers --help, --version and a usage error with no
    // display and no Qt platform at all, where a window could not be made.
    void helpWithoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("begins");  // standard output on 0, else standard error
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Aufruf: qx736 ";
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << QStringLiteral("qx736 %1\n").arg(QX736_VERSION);
        QTest::newRow("--help after a Qt option")
            << QStringList{"-geometry", "400x300", "--help"} << 0 << "Aufruf: qx736 ";
        QTest::newRow("a mistyped option")
            << QStringList{"--prot", "/dev/ttyUSB0"} << 2 << "qx736: Unbekannte Option „--prot“.";
        QTest::newRow("-V") << QStringList{"-V"} << 0
                            << QStringLiteral("qx736 %1\n").arg(QX736_VERSION);
        // Where Qt would abort for want of a display: one line, and 1.
        const QString noDisplay =
            "qx736: Keine Anzeige für das Fenster (weder DISPLAY noch "
            "WAYLAND_DISPLAY ist gesetzt); aus einer Shell bedient qx736-cli "
            "den Logger.\n";
        QTest::newRow("no display") << QStringList{} << 1 << noDisplay;
        QTest::newRow("no display, with a port")
            << QStringList{"-p", "/dev/ttyUSB0", "-geometry", "400x300"} << 1 << noDisplay;
    }
    void helpWithoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, begins);
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(QLatin1String(variable));
        }
        console.setProcessEnvironment(env);
        console.start(QStringLiteral(QX_CONSOLE_BINARY), args);
        QVERIFY(console.waitForFinished(10000));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), exitCode);
        const QByteArray out = console.readAllStandardOutput();
        const QByteArray err = console.readAllStandardError();
        const QString said = QString::fromUtf8(exitCode == 0 ? out : err);
        QVERIFY2(said.startsWith(begins), qPrintable(said));
        QCOMPARE(exitCode == 0 ? err : out, QByteArray());
    }

    // A display that is named but does not answer (an X server gone, a
    // DISPLAY left over from a closed session): one line and 1, where Qt
    // would abort with advice about reinstalling.
    void unansweredDisplay() {
        int unused = 900;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) {
            ++unused;
        }
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", QStringLiteral(":%1").arg(unused));
        console.setProcessEnvironment(env);
        console.start(QStringLiteral(QX_CONSOLE_BINARY), {"--port", "/dev/null"});
        QVERIFY(console.waitForFinished(10000));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(console.readAllStandardError()),
                 QStringLiteral("qx736: Keine Anzeige für das Fenster (die Anzeige \u201e:%1\u201c "
                                "antwortet nicht); aus einer Shell bedient qx736-cli den Logger.\n")
                     .arg(unused));
        QCOMPARE(console.readAllStandardOutput(), QByteArray());
    }

    // --port opens that device, ahead of NUBIK_COM1, and --trace writes
    // down where the line opened.
    void portAndTraceOfTheProgram() {
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        QTemporaryDir dir;
        const QString trace = dir.filePath("trace");
        ConsoleProgram program;
        QVERIFY(program.start({"--port", pty.slavePath(), "--trace", trace}));
        QProcess& console = program.process;
        const auto traced = [&trace] {
            QFile f(trace);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            traced().contains(" opened COM1:9600,N,8,1 " + pty.slavePath().toUtf8() + "\n"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(catchesSigterm(console.processId()), 10000);
        ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
        QVERIFY(console.waitForFinished(10000));
        QCOMPARE(console.exitCode(), 0);
        QVERIFY2(traced().endsWith(" closed\n"), traced().constData());
    }

    // Started with one of the machine's own terminals as its port, on the
    // real line: the start-up message names the path tried and says what it
    // is, and nothing reaches it; a pseudo-terminal of anyone else's opens.
    void terminalAsThePort_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("says");  // empty: opens without a message
        QTest::newRow("tty") << "tty"
                             << "/dev/tty ist das Terminal, in dem das Programm läuft";
        QTest::newRow("/dev/ptmx") << "/dev/ptmx"
                                   << "/dev/ptmx ist die Vorlage für neue Pseudo-Terminals";
        QTest::newRow("/dev/console") << "/dev/console"
                                      << "/dev/console ist eine Konsole";
        QTest::newRow("a pseudo-terminal of our own") << "pty"
                                                      << "";
    }
    void terminalAsThePort() {
        QFETCH(QString, port);
        QFETCH(QString, says);
        PtyPair pty;
        QX_REQUIRE_PTY(pty);
        if (port == "pty") {
            port = pty.slavePath();
        }
        nubik::installLine(nullptr);  // the real line
        // Afterwards a fresh line, and COM1 as the environment names it.
        const auto fresh = qScopeGuard([] {
            nubik::installLine(nullptr);
            nubik::choosePortDevice(1, QString());
        });
        QList<messages::Message> shown;
        {
            QX736_Auslesen window;
            window.setMessageSink([&shown](const messages::Message& m) { shown << m; });
            QVERIFY(window.load({port, QString(), QString()}));
            if (says.isEmpty()) {
                QCOMPARE(shown.size(), 0);
                QTest::mouseClick(window.controls().Command1, Qt::LeftButton);
                QCOMPARE(pty.read(1, 1000), QByteArray(1, char(protocol::Start)));
                return;
            }
            QTest::mouseClick(window.controls().Command1, Qt::LeftButton);
        }
        QCOMPARE(shown.size(), 2);  // at the start, and for the button
        QCOMPARE(shown[0].kind, messages::Kind::ComInterfaceError);
        QVERIFY2(shown[0].detail.startsWith(says), qPrintable(shown[0].detail));
        QCOMPARE(shown[1].kind, messages::Kind::NotSent);
        QVERIFY2(shown[1].detail.startsWith(says), qPrintable(shown[1].detail));
    }

    // A trace that would empty the data file the window opens with, or that
    // is no regular file, ends the program at its start; the file stays.
    void traceRefusedAtTheStart_data() {
        QTest::addColumn<QString>("trace");  // in the folder the console runs in
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("the data file") << "Daten.txt" << 2 << "dahin geht schon der Mitschnitt";
        QTest::newRow("./ and the data file")
            << "./Daten.txt" << 2 << "dahin geht schon der Mitschnitt";
        QTest::newRow("a link to the data file")
            << "link" << 2 << "dahin geht schon der Mitschnitt";
        QTest::newRow("a FIFO nobody reads") << "fifo" << 1 << "keine gewöhnliche Datei";
    }
    void traceRefusedAtTheStart() {
        QFETCH(QString, trace);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QByteArray old(" 1\t 42\r\n");
        QFile data(dir.filePath("Daten.txt"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        QCOMPARE(data.write(old), old.size());
        data.close();
        QVERIFY(QFile::link("Daten.txt", dir.filePath("link")));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        ConsoleProgram program;
        program.process.setWorkingDirectory(dir.path());
        QVERIFY(program.start({"--trace", trace}));
        QVERIFY(program.process.waitForFinished(10000));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), exitCode);
        const QString err = QString::fromUtf8(program.process.readAllStandardError());
        QVERIFY2(err.startsWith("qx736: ") && err.contains(says), qPrintable(err));
        QVERIFY(data.open(QIODevice::ReadOnly));
        QCOMPARE(data.readAll(), old);
    }

    // A trace file that cannot be created ends the start before anything
    // else: the line is not opened, no box comes up, and the program says
    // why on standard error with status 1.
    void refusedTraceOpensNothing_data() {
        QTest::addColumn<QString>("trace");  // under a fresh folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder missing") << "missing/trace" << qt_error_string(ENOENT);
        QTest::newRow("a folder at the name") << "."
                                              << "keine gewöhnliche Datei";
    }
    void refusedTraceOpensNothing() {
        QFETCH(QString, trace);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(trace);
        {
            Fixture f;
            QVERIFY(!f.window->load({QStringLiteral("/dev/ttyQX-not-chosen"), path, QString()}));
            QVERIFY(f.window->traceRefused());
            const QString detail = messages::describe(*f.window->traceRefused()).detail;
            QVERIFY2(detail.contains(reason), qPrintable(detail));
            QCOMPARE(f.line->calls, QStringList());
            QCOMPARE(f.shown.size(), 0);
        }
        ConsoleProgram program;
        QVERIFY(program.start({"--trace", path}));
        QVERIFY(program.process.waitForFinished(10000));
        QCOMPARE(program.process.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(program.process.readAllStandardError());
        QVERIFY2(said.startsWith(QStringLiteral("qx736: --trace „%1“: ").arg(path)),
                 qPrintable(said));
    }

    void closeReleasesTheLineOnce_data() {
        QTest::addColumn<int>("openResult");
        QTest::newRow("line open") << 1;
        QTest::newRow("line never opened") << 0;
    }
    void closeReleasesTheLineOnce() {
        QFETCH(int, openResult);
        Fixture f;
        f.line->openResult = qint16(openResult);
        f.window->load();
        f.window->show();
        QVERIFY(f.window->close());
        QCOMPARE(f.line->count(QStringLiteral("close")), 1);
        f.window->close();
        f.window.reset();
        QCOMPARE(f.line->count(QStringLiteral("close")), 1);
    }

    // A Wayland shell finds the window's menu entry and icon by the desktop
    // file name alone; a renamed entry would leave the window without both.
    void desktopFileNameMatchesTheMenuEntry() {
        describeApplication();
        const QString entry = QStringLiteral(QX_DESKTOP_ENTRY);
        QFile file(entry);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(entry));
        QCOMPARE(QFileInfo(entry).fileName(), QGuiApplication::desktopFileName() + ".desktop");
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("\nExec=" + QGuiApplication::desktopFileName().toUtf8() + "\n"),
                 text.constData());
    }

    // Übertragen would clear a recording the journal knows was started and
    // not read out: the window asks first, and sends nothing before the
    // answer, nor after Abbrechen.
    void questionBeforeTheTransfer_data() {
        QTest::addColumn<QList<journal::Event>>("known");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("sent");
        using journal::Event;
        QTest::newRow("nothing known") << QList<Event>{} << false << false << true;
        QTest::newRow("configured only") << QList<Event>{Event::Transfer} << false << false << true;
        QTest::newRow("started, Abbrechen")
            << QList<Event>{Event::Transfer, Event::Start} << false << true << false;
        QTest::newRow("started, Übertragen")
            << QList<Event>{Event::Transfer, Event::Start} << true << true << true;
        QTest::newRow("stopped and not read, Abbrechen")
            << QList<Event>{Event::Transfer, Event::Start, Event::Stop} << false << true << false;
        QTest::newRow("read out since the start")
            << QList<Event>{Event::Transfer, Event::Start, Event::Readout} << false << false
            << true;
    }
    void questionBeforeTheTransfer() {
        QFETCH(QList<journal::Event>, known);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, sent);
        journalled(known);
        Fixture f;
        QList<messages::Message> questions;
        QStringList callsWhenAsked;
        f.window->setQuestionSink([&](const messages::Message& m) {
            questions << m;
            callsWhenAsked = f.line->calls;
            return answer;
        });
        f.window->load();
        f.window->show();
        f.line->calls.clear();
        QTest::mouseClick(f.window->controls().Messung, Qt::LeftButton);

        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(callsWhenAsked, QStringList());
            QVERIFY2(questions[0].detail.contains(
                         "(7 Messungen) wurde nicht ausgelesen. Übertragen löscht sie."),
                     qPrintable(questions[0].detail));
            QVERIFY(!questions[0].detail.contains("--discard"));
        }
        QCOMPARE(!f.line->sent().empty(), sent);
        QCOMPARE(f.shown.size(), 0);
        // The transfer is journalled; a refused one is not.
        const journal::Knowledge k =
            journal::Journal().knowledge(journal::deviceKey(nubik::portDevice(1)));
        QCOMPARE(k.state == journal::State::Configured && k.count == 100, sent);
    }

    // A count typed with a point or a comma is asked about before a byte
    // goes out, naming what the logger would get; confirmed, the bytes are
    // those of the box's parse, rounded half to even.
    void questionBeforeAFractionalCount_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("question");       // empty: not asked
        QTest::addColumn<QList<int>>("countBytes");  // empty: nothing sent
        QTest::newRow("a German 1500, Abbrechen")
            << "1.500" << false << "„1.500“ wird als 1,5 gelesen: 2 Messungen senden?"
            << QList<int>{};
        QTest::newRow("a German 1500, Übertragen")
            << "1.500" << true << "„1.500“ wird als 1,5 gelesen: 2 Messungen senden?"
            << QList<int>{0, 2};
        QTest::newRow("a decimal comma the parse stops at")
            << "100,5" << true << "„100,5“ wird als 100 gelesen: 100 Messungen senden?"
            << QList<int>{0, 100};
        QTest::newRow("a half goes to the even neighbour")
            << " 2.5" << true << "„2.5“ wird als 2,5 gelesen: 2 Messungen senden?"
            << QList<int>{0, 2};
        QTest::newRow("one measurement")
            << "1.3" << true << "„1.3“ wird als 1,3 gelesen: 1 Messung senden?" << QList<int>{0, 1};
        QTest::newRow("corrected to what one channel holds")
            << "70000.5" << true << "„70000.5“ wird als 70000,5 gelesen: 60000 Messungen senden?"
            << QList<int>{234, 96};
        QTest::newRow("whole: not asked") << "1500" << false << QString() << QList<int>{5, 220};
        QTest::newRow("blanks between the digits: not asked")
            << "1 500" << false << QString() << QList<int>{5, 220};
        QTest::newRow("an exponent: not asked")
            << "1E3" << false << QString() << QList<int>{3, 232};
        QTest::newRow("no number: not asked") << "abc" << false << QString() << QList<int>{0, 0};
    }
    void questionBeforeAFractionalCount() {
        QFETCH(QString, count);
        QFETCH(bool, answer);
        QFETCH(QString, question);
        QFETCH(QList<int>, countBytes);
        Fixture f;
        QStringList asked;
        QStringList details;
        QStringList callsWhenAsked;
        f.window->setCountQuestionSink([&](const QString& q, const QString& detail) {
            asked << q;
            details << detail;
            callsWhenAsked = f.line->calls;
            return answer;
        });
        f.window->load();
        f.window->show();
        f.line->calls.clear();
        f.window->controls().Text2->setText(count);
        QTest::mouseClick(f.window->controls().Messung, Qt::LeftButton);

        QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList{question});
        for (const QString& detail : details) {
            QVERIFY2(detail.contains("ganze Zahl ohne Punkt und Komma"), qPrintable(detail));
        }
        QCOMPARE(callsWhenAsked, QStringList());
        const std::vector<int> sent = f.line->sent();
        if (countBytes.isEmpty()) {
            QVERIFY(sent.empty());
            QCOMPARE(f.window->controls().Text2->text(), count);
        } else {
            // 0, 0 of the preamble, the command, then the count's two bytes.
            QVERIFY(sent.size() == 11);
            QCOMPARE((QList<int>{sent[3], sent[4]}), countBytes);
        }
        QCOMPARE(f.shown.size(), 0);
    }

    // The box itself: Abbrechen is the default, Escape cancels, and only
    // Übertragen goes ahead. A timer answers it, so that it never waits.
    void questionBox_data() {
        QTest::addColumn<int>("key");  // 0: click Übertragen
        QTest::addColumn<bool>("goAhead");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter takes the default") << int(Qt::Key_Return) << false;
        QTest::newRow("Übertragen") << 0 << true;
    }
    void questionBox() {
        QFETCH(int, key);
        QFETCH(bool, goAhead);
        QString defaultCaption;
        QStringList captions;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            defaultCaption = box->defaultButton() ? box->defaultButton()->text() : QString();
            for (QAbstractButton* b : box->buttons()) {
                captions << b->text();
            }
            if (key == 0) {
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text() == QStringLiteral("Übertragen")) {
                        b->click();
                    }
                }
            } else {
                QTest::keyClick(box, static_cast<Qt::Key>(key));
            }
        });
        // Should the box not close, this ends it, and the comparisons fail.
        QTimer::singleShot(5000, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                w->close();
            }
        });
        const bool answered =
            askToDiscard(nullptr, messages::recordingUnread(QDateTime::currentDateTime(), 7));
        QCOMPARE(answered, goAhead);
        QCOMPARE(defaultCaption, QStringLiteral("Abbrechen"));
        captions.sort();
        QCOMPARE(captions, (QStringList{"Abbrechen", "Übertragen"}));
    }

    // An idle window lends its line: it closes it, and the next command
    // opens it again before its bytes.
    void lendsItsPortWhenIdle() {
        Fixture f;
        f.window->load();
        f.window->show();
        if (f.window->lendingSocket().isEmpty()) {
            QSKIP("no runtime folder of this user's own: the window lends nothing");
        }
        f.line->calls.clear();
        QCOMPARE(askForThePort(), session::LendAnswer::Lent);
        QCOMPARE(f.line->calls, QStringList{"close"});
        QVERIFY(f.window->lineLent());
        // A second request finds it lent already: yes again, nothing closed twice.
        QCOMPARE(askForThePort(), session::LendAnswer::Lent);
        QCOMPARE(f.line->calls, QStringList{"close"});

        QTest::mouseClick(f.window->controls().Reset, Qt::LeftButton);
        QCOMPARE(f.line->calls, (QStringList{"close", "open COM1:9600,N,8,1", "timeout 300",
                                             "timeinit", "send 0"}));
        QVERIFY(!f.window->lineLent());
        QCOMPARE(f.shown.size(), 0);
    }

    // In a transfer (its question up) or a read-out the line is not the
    // window's to give: it says no and keeps it.
    void keepsItsPortWhileBusy_data() {
        QTest::addColumn<bool>("readout");
        QTest::newRow("asking before a transfer") << false;
        QTest::newRow("reading out") << true;
    }
    void keepsItsPortWhileBusy() {
        QFETCH(bool, readout);
        Fixture f;
        std::optional<session::LendAnswer> answer;
        if (readout) {
            protocol::ConfigBlock block;
            block.count = 3;
            block.channels = {true, false, false, false};
            block.intervalField = 99;
            const auto header = block.encode();
            f.line->answers.assign(header.begin(), header.end());
            for (int v : {10, 20, 30}) {
                f.line->answers.push_back(v);
            }
            f.line->onRead = [&](int reads) {
                if (reads == 9 && !answer) {
                    answer = askForThePort();
                }
            };
        } else {
            journalled({journal::Event::Transfer, journal::Event::Start});
            f.window->setQuestionSink([&](const messages::Message&) {
                answer = askForThePort();
                return false;
            });
        }
        QTemporaryDir dir;
        f.window->load();
        f.window->show();
        if (f.window->lendingSocket().isEmpty()) {
            QSKIP("no runtime folder of this user's own: the window lends nothing");
        }
        f.window->controls().Text1->setText(dir.filePath("Daten.txt"));
        QTest::mouseClick(readout ? f.window->controls().Auslesen : f.window->controls().Messung,
                          Qt::LeftButton);
        QVERIFY(answer);
        QCOMPARE(*answer, session::LendAnswer::WindowBusy);
        QVERIFY(!f.line->calls.contains("close"));
        QVERIFY(!f.window->lineLent());
        QCOMPARE(f.shown.size(), 0);
        // Idle again, it lends.
        QCOMPARE(askForThePort(), session::LendAnswer::Lent);
    }

    // The README's nightly read-out, run as cron runs it while the window
    // is left open on the logger's device; the window then carries on.
    void cronLineWithTheWindowOpen() {
        QFile readme(QStringLiteral(QX_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        static const QRegularExpression entry(
            QStringLiteral("^    [0-9]+ [0-9]+ \\* \\* \\* (.*qx736-cli.*)$"),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(readme.readAll()));
        QVERIFY2(m.hasMatch(), "no crontab line in the README");
        QString command = m.captured(1);
        command.replace(QStringLiteral("\\%"), QStringLiteral("%"));
        QVERIFY(command.contains(" /usr/bin/qx736-cli ") && command.contains("/dev/ttyUSB0"));

        QTemporaryDir dir;
        SimProcess sim;
        const QString link = dir.filePath(QStringLiteral("ttyQX0"));
        if (!sim.start(QStringLiteral(QX_SIM_BINARY),
                       {"--fast", "--no-wire-timing", "--link", link})) {
            QSKIP("no pseudo-terminal for the simulator");
        }
        command.replace(" /usr/bin/qx736-cli ", " " QX_CLI_BINARY " ");
        command.replace("/dev/ttyUSB0", link);
        const QString home = dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Messungen")));

        QList<messages::Message> shown;
        QX736_Auslesen window;
        window.setMessageSink([&](const messages::Message& msg) {
            shown << msg;
            qWarning("%s: %s", qPrintable(msg.text), qPrintable(msg.detail));
        });
        window.load({link, {}, {}});
        window.show();
        if (window.lendingSocket().isEmpty()) {
            QSKIP("no runtime folder of this user's own: the window lends nothing");
        }
        window.controls().Text2->setText(QStringLiteral("4"));
        QTest::mouseClick(window.controls().Messung, Qt::LeftButton);
        QTest::mouseClick(window.controls().Command1, Qt::LeftButton);
        QCOMPARE(shown.size(), 0);

        // Cron's environment: no session, no display, PATH /usr/bin:/bin.
        QProcessEnvironment cron;
        cron.insert("HOME", home);
        cron.insert("LOGNAME", "operator");
        cron.insert("SHELL", "/bin/sh");
        cron.insert("PATH", "/usr/bin:/bin");
        cron.insert("XDG_STATE_HOME", qEnvironmentVariable("XDG_STATE_HOME"));
        QProcess shell;
        shell.setProcessEnvironment(cron);
        shell.start(QStringLiteral("/bin/sh"), {"-c", command});
        QVERIFY(shell.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(shell.state() == QProcess::NotRunning, 30000);
        const QByteArray said = shell.readAllStandardOutput() + shell.readAllStandardError();
        QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
                 said.constData());
        QCOMPARE(said, QByteArray());
        const QStringList files = QDir(home + QStringLiteral("/Messungen")).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile data(home + QStringLiteral("/Messungen/") + files.first());
        QVERIFY(data.open(QIODevice::ReadOnly));
        QCOMPARE(data.readAll().count("\r\n"), 4);
        QVERIFY(window.lineLent());

        // The window's next command takes the line back.
        QTest::mouseClick(window.controls().Reset, Qt::LeftButton);
        QCOMPARE(shown.size(), 0);
        QVERIFY(!window.lineLent());
        // And the journal knows the night's read-out: no question now.
        window.setQuestionSink([](const messages::Message&) {
            QTest::qFail("asked although the recording was read out", __FILE__, __LINE__);
            return false;
        });
        QTest::mouseClick(window.controls().Messung, Qt::LeftButton);
        QCOMPARE(shown.size(), 0);
    }

  private:
    std::unique_ptr<QTemporaryDir> journalHome_;
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
