#include "serial_line.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <cctype>
#include <vector>

#include <chrono>
#include <thread>

namespace nubik {

namespace {

// Digits only, no sign, no leading '+', no blanks: a settings text is typed by
// a programmer, not an operator, and a stray character means a mistake.
std::optional<long> parseUnsigned(const std::string& s) {
    if (s.empty() || s.size() > 9) {
        return std::nullopt;
    }
    long value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

QSerialPort::Parity toQtParity(char p) {
    switch (p) {
        case 'E':
            return QSerialPort::EvenParity;
        case 'O':
            return QSerialPort::OddParity;
        case 'M':
            return QSerialPort::MarkParity;
        case 'S':
            return QSerialPort::SpaceParity;
        default:
            return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits toQtStopBits(int tenths) {
    switch (tenths) {
        case 15:
            return QSerialPort::OneAndHalfStop;
        case 20:
            return QSerialPort::TwoStop;
        default:
            return QSerialPort::OneStop;
    }
}

class SerialLine final : public Line {
  public:
    qint16 open(const std::string& settings) override {
        close();
        const auto parsed = parseSettings(settings);
        if (!parsed) {
            error_ = QStringLiteral("Ungültige Schnittstellen-Einstellung \"%1\"")
                         .arg(QString::fromLatin1(settings.c_str()));
            return 0;
        }
        const QString device = deviceForPort(parsed->port);
        port_.setPortName(device);
        if (!port_.open(QIODevice::ReadWrite)) {
            error_ = device + QStringLiteral(": ") + port_.errorString();
            return 0;
        }
        const bool configured =
            port_.setBaudRate(parsed->baud) &&
            port_.setDataBits(static_cast<QSerialPort::DataBits>(parsed->dataBits)) &&
            port_.setParity(toQtParity(parsed->parity)) &&
            port_.setStopBits(toQtStopBits(parsed->stopTenths)) &&
            port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!configured) {
            error_ = device + QStringLiteral(": ") + port_.errorString();
            port_.close();
            return 0;
        }
        // Whatever a previous session left in the buffers is not ours to read.
        port_.clear();
        error_.clear();
        return 1;
    }

    void close() override {
        if (port_.isOpen()) {
            port_.close();
        }
    }

    void setTimeout(int milliseconds) override { timeoutMs_ = milliseconds < 0 ? 0 : milliseconds; }

    void initTimer() override { timer_.start(); }

    void pause(double milliseconds) override {
        if (milliseconds > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
        }
    }

    void send(quint8 byte) override {
        if (!port_.isOpen()) {
            return;
        }
        const char c = static_cast<char>(byte);
        if (port_.write(&c, 1) != 1) {
            dropOnError();
            return;
        }
        // write() only queues; the byte counts as sent once the system has it.
        // flush() hands it over at once when the line can take it, without
        // first polling for that.
        port_.flush();
        while (port_.isOpen() && port_.bytesToWrite() > 0) {
            if (!port_.waitForBytesWritten(writeTimeoutMs())) {
                dropOnError();
                return;
            }
        }
    }

    int read() override {
        if (!port_.isOpen()) {
            return -1;
        }
        if (port_.bytesAvailable() == 0) {
            if (!port_.waitForReadyRead(timeoutMs_)) {
                dropOnError();
                return -1;
            }
        }
        char c = 0;
        if (port_.read(&c, 1) != 1) {
            // Ready but nothing to read: the far end hung up.
            dropOnError(true);
            return -1;
        }
        return static_cast<unsigned char>(c);
    }

    void discardInput() override {
        if (port_.isOpen() && !port_.clear(QSerialPort::Input)) {
            dropOnError();
        }
    }

    QString errorString() const override { return error_; }

  private:
    // A time-out is ordinary; any other error means the device is gone (a pty
    // whose far end closed, an adapter pulled out). Qt keeps reporting such an
    // error in a tight loop, so the line is closed on the first one.
    void dropOnError(bool always = false) {
        const auto e = port_.error();
        if (e == QSerialPort::TimeoutError) {
            port_.clearError();
            return;
        }
        if (always || e != QSerialPort::NoError) {
            port_.close();
        }
    }

    int writeTimeoutMs() const { return timeoutMs_ > 0 ? timeoutMs_ + 1000 : 1000; }

    QSerialPort port_;
    QElapsedTimer timer_;
    int timeoutMs_ = 1000;
    QString error_;
};

}  // namespace

std::optional<PortSettings> parseSettings(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string name = text.substr(0, colon);
    if (name.size() < 4 || (name.compare(0, 3, "COM") != 0 && name.compare(0, 3, "com") != 0)) {
        return std::nullopt;
    }
    PortSettings s;
    const auto port = parseUnsigned(name.substr(3));
    if (!port || *port < 1 || *port > 255) {
        return std::nullopt;
    }
    s.port = static_cast<int>(*port);

    const auto fields = split(text.substr(colon + 1), ',');
    if (fields.size() != 4) {
        return std::nullopt;
    }
    const auto baud = parseUnsigned(fields[0]);
    if (!baud || *baud < 50 || *baud > 4000000) {
        return std::nullopt;
    }
    s.baud = static_cast<qint32>(*baud);

    if (fields[1].size() != 1) {
        return std::nullopt;
    }
    const char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[1][0])));
    if (std::string("NEOMS").find(parity) == std::string::npos) {
        return std::nullopt;
    }
    s.parity = parity;

    const auto data = parseUnsigned(fields[2]);
    if (!data || *data < 5 || *data > 8) {
        return std::nullopt;
    }
    s.dataBits = static_cast<int>(*data);

    if (fields[3] == "1") {
        s.stopTenths = 10;
    } else if (fields[3] == "1.5") {
        s.stopTenths = 15;
    } else if (fields[3] == "2") {
        s.stopTenths = 20;
    } else {
        return std::nullopt;
    }
    return s;
}

QString deviceForPort(int port) {
    const QByteArray variable = "NUBIK_COM" + QByteArray::number(port);
    const QString mapped = qEnvironmentVariable(variable.constData());
    if (!mapped.isEmpty()) {
        return mapped;
    }
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

std::unique_ptr<Line> makeSerialLine() {
    return std::make_unique<SerialLine>();
}

}  // namespace nubik
