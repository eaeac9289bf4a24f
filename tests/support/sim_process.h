#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <signal.h>

// qx736-sim as a child process, with the device it serves read from its
// first line of output. Killed when it goes out of scope, if still running.
class SimProcess {
  public:
    static constexpr int TimeoutMs = 10000;

    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(TimeoutMs);
        }
    }

    bool start(const QString& program, const QStringList& arguments) {
        process.start(program, arguments);
        if (!process.waitForStarted(TimeoutMs)) {
            return false;
        }
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(TimeoutMs)) {
                return false;
            }
        }
        device = QString::fromLocal8Bit(process.readLine().trimmed());
        return !device.isEmpty();
    }

    // Asks it to stop as an operator's signal would; true if it then ended
    // on its own.
    bool stop(int signalNumber = SIGTERM) {
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
        return process.waitForFinished(TimeoutMs) && process.exitStatus() == QProcess::NormalExit;
    }

    QProcess process;
    QString device;
};
