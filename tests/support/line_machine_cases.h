#pragma once

// What the line does above its handle, the same on every system: one
// attempt a command while the device is missing, afresh once the event
// loop has turned; a line its owner closed stays closed; a new open has an
// attempt of its own; a failure says how the device was named; a loss
// closes the line until the next command; and a line destroyed before the
// event loop turns leaves nothing behind that would write to it. Each test
// program runs these on its system's own handle, with a rig that knows
// that system's devices: test_serial_line on Linux pseudo-terminals,
// test_windows_line on the COM ports Wine maps for it.

#include "nubik.h"
#include "serial_line.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace line_cases {

// The devices of one system, as the cases need them.
class Rig {
  public:
    virtual ~Rig() = default;
    // A device that opens, whose far end the rig sees.
    virtual QString present() = 0;
    // Whether the byte just sent through the line reached present().
    virtual bool reached(nubik::Line& line, quint8 byte) = 0;
    // Two names of devices that are not there.
    virtual QString missing(int which) = 0;
    // A device whose far end cut() takes away, as a cable pulled out.
    virtual QString cuttable() = 0;
    virtual void cut(nubik::Line& line) = 0;
};

// The name the settings' COM port stands for, which the port system below
// resolves to whatever device a case points it at, counting the attempts.
const QString UnderTest = QStringLiteral("QX736-LINE-UNDER-TEST");
const std::string Settings = "COM7:9600,N,8,1";

struct Pointer {
    QString target;
    int resolves = 0;
};

class PointedPorts : public nubik::PortSystem {
  public:
    explicit PointedPorts(std::shared_ptr<Pointer> pointer)
        : pointer_(std::move(pointer)), host_(nubik::hostPortSystem()) {}

    QString resolve(const QString& name) const override {
        ++pointer_->resolves;
        return host_->resolve(name == UnderTest ? pointer_->target : name);
    }
    QList<nubik::PortEntry> ports() const override { return {}; }
    qint64 lockHolder(const QString& device) const override { return host_->lockHolder(device); }
    QString programOf(qint64 pid) const override { return host_->programOf(pid); }
    LeftLock leftLock(const QString& device) const override { return host_->leftLock(device); }
    nubik::Terminal terminalOf(const QString& device) const override {
        return host_->terminalOf(device);
    }
    QString group(const QString& device) const override { return host_->group(device); }

  private:
    std::shared_ptr<Pointer> pointer_;
    std::unique_ptr<nubik::PortSystem> host_;
};

// COM7 stands for UnderTest while a case runs.
class PointedLine {
  public:
    explicit PointedLine(const QString& target) : pointer(std::make_shared<Pointer>()) {
        pointer->target = target;
        qputenv("NUBIK_COM7", UnderTest.toUtf8());
        line = nubik::makeSerialLine(std::make_unique<PointedPorts>(pointer));
    }
    ~PointedLine() { qunsetenv("NUBIK_COM7"); }
    PointedLine(const PointedLine&) = delete;
    PointedLine& operator=(const PointedLine&) = delete;

    std::shared_ptr<Pointer> pointer;
    std::unique_ptr<nubik::Line> line;
};

// Control goes back to the event loop, as between two clicks.
inline void betweenCommands() {
    QCoreApplication::processEvents();
}

// Missing at the open: a transfer-sized command costs one attempt and no
// wait; the device back, the very next command goes through, with the
// settings and the time-out of the open.
inline void oneAttemptPerCommand(Rig& rig) {
    PointedLine p(rig.missing(0));
    nubik::Line& line = *p.line;
    QCOMPARE(int(line.open(Settings)), 0);
    QCOMPARE(line.state().failure.kind, nubik::FailureKind::NotFound);
    QCOMPARE(line.state().failure.device, UnderTest);
    QVERIFY2(line.errorString().startsWith(UnderTest + QStringLiteral(": ")),
             qPrintable(line.errorString()));
    line.setTimeout(1000);

    betweenCommands();
    int attempts = p.pointer->resolves;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 11; ++i) {
        line.send(quint8(i));
        line.pause(0);
    }
    line.discardInput();
    QVERIFY(!line.inputWaiting(0));
    QCOMPARE(line.read(), -1);
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(p.pointer->resolves - attempts, 1);
    QVERIFY(!line.state().open);

    betweenCommands();
    p.pointer->target = rig.present();
    attempts = p.pointer->resolves;
    line.send(0x5a);
    QVERIFY(rig.reached(line, 0x5a));
    QCOMPARE(p.pointer->resolves - attempts, 1);
    QVERIFY(line.state().open);
    QCOMPARE(line.state().failure.kind, nubik::FailureKind::None);
    QVERIFY(line.errorString().isEmpty());
    clock.restart();
    QCOMPARE(line.read(), -1);
    QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(line.state().open);
}

// Closed by its owner, the line opens for no routine, also after the event
// loop has turned.
inline void closedLineStaysClosed(Rig& rig) {
    PointedLine p(rig.present());
    nubik::Line& line = *p.line;
    QVERIFY(line.open(Settings) != 0);
    line.close();
    QVERIFY(!line.state().open);
    betweenCommands();
    line.send(6);
    line.discardInput();
    QVERIFY(!line.inputWaiting(0));
    QCOMPARE(line.read(), -1);
    QCOMPARE(p.pointer->resolves, 1);
    QVERIFY(!line.state().open);
}

// An open begins afresh: an attempt that an earlier command used up, with
// no turn of the event loop since, does not hold back the next.
inline void freshOpenHasItsOwnAttempt(Rig& rig) {
    PointedLine p(rig.missing(0));
    nubik::Line& line = *p.line;
    QCOMPARE(int(line.open(Settings)), 0);
    line.send(0);  // uses up this command's attempt
    QCOMPARE(int(line.open(Settings)), 0);
    p.pointer->target = rig.present();
    const int attempts = p.pointer->resolves;
    line.send(9);
    QCOMPARE(p.pointer->resolves - attempts, 1);
    QVERIFY(rig.reached(line, 9));
}

// How the device of a missing COMn was named, for the advice to name
// another the same way: --port ahead of NUBIK_COMn ahead of the system's own.
inline void sourceRows() {
    QTest::addColumn<bool>("variable");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<int>("source");
    QTest::newRow("the system's own") << false << false << int(nubik::DeviceSource::System);
    QTest::newRow("the variable") << true << false << int(nubik::DeviceSource::Variable);
    QTest::newRow("--port") << false << true << int(nubik::DeviceSource::Option);
    QTest::newRow("--port and the variable") << true << true << int(nubik::DeviceSource::Option);
}
inline void failureSaysHowTheDeviceWasNamed(Rig& rig) {
    QFETCH(bool, variable);
    QFETCH(bool, chosen);
    QFETCH(int, source);
    // COM250: no system has it.
    const auto forget = qScopeGuard([] {
        nubik::choosePortDevice(250, {});
        qunsetenv("NUBIK_COM250");
    });
    if (variable) {
        qputenv("NUBIK_COM250", rig.missing(0).toUtf8());
    }
    if (chosen) {
        nubik::choosePortDevice(250, rig.missing(1));
    }
    auto line = nubik::makeSerialLine();
    QCOMPARE(int(line->open("COM250:9600,N,8,1")), 0);
    const nubik::LineFailure failure = line->state().failure;
    QCOMPARE(failure.kind, nubik::FailureKind::NotFound);
    QCOMPARE(failure.device, chosen     ? rig.missing(1)
                             : variable ? rig.missing(0)
                                        : nubik::systemDevice(250));
    QCOMPARE(int(failure.source), source);
    QCOMPARE(line->errorString(), failure.device + QStringLiteral(": ") + failure.reason);
}

// The far end goes away in a command: the line closes with the device's
// loss, is not opened again behind that command's back, and the next
// command finds a device that is there again.
inline void lossClosesUntilTheNextCommand(Rig& rig) {
    PointedLine p(rig.cuttable());
    nubik::Line& line = *p.line;
    QVERIFY2(line.open(Settings) != 0, qPrintable(line.errorString()));
    line.setTimeout(3000);
    rig.cut(line);
    QCOMPARE(line.read(), -1);
    const nubik::LineState state = line.state();
    QVERIFY(!state.open);
    QCOMPARE(state.failure.kind, nubik::FailureKind::Gone);
    QCOMPARE(state.failure.device, UnderTest);
    QVERIFY2(line.errorString().startsWith(UnderTest + QStringLiteral(": ")) &&
                 !state.failure.reason.isEmpty(),
             qPrintable(line.errorString()));

    p.pointer->target = rig.present();
    int attempts = p.pointer->resolves;
    line.send(1);
    QCOMPARE(line.read(), -1);
    QCOMPARE(p.pointer->resolves, attempts);
    QVERIFY(!line.state().open);

    betweenCommands();
    line.setTimeout(1000);
    line.send(0x33);
    QCOMPARE(p.pointer->resolves - attempts, 1);
    QVERIFY(rig.reached(line, 0x33));
    QCOMPARE(line.state().failure.kind, nubik::FailureKind::None);
}

// A line destroyed while its attempt is held until the event loop turns,
// after a failed attempt and after a loss: the event loop then touches
// nothing of it (a sanitizer build sees any write into the freed line).
inline void lineGoneBeforeTheEventLoopTurns(Rig& rig) {
    {
        PointedLine p(rig.missing(0));
        QCOMPARE(int(p.line->open(Settings)), 0);
        p.line->send(0);
    }
    {
        PointedLine p(rig.cuttable());
        QVERIFY(p.line->open(Settings) != 0);
        p.line->setTimeout(3000);
        rig.cut(*p.line);
        QCOMPARE(p.line->read(), -1);
        QCOMPARE(p.line->state().failure.kind, nubik::FailureKind::Gone);
    }
    betweenCommands();
    QCoreApplication::sendPostedEvents();
    // The process still works as before: a new line on the device opens.
    PointedLine p(rig.present());
    QVERIFY(p.line->open(Settings) != 0);
    p.line->send(7);
    QVERIFY(rig.reached(*p.line, 7));
}

}  // namespace line_cases
