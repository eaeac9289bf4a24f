#pragma once

// A line that writes down everything that passes it: what a service
// technician asks for first when a logger misbehaves. It sits between the
// seven routines and the real line, so the protocol code neither knows nor
// pays for it beyond the writing.
//
// One line of text each, the time first, in milliseconds since the line was
// last opened:
//
//       20.412 > 00   0       a byte to the logger, in hex and in decimal
//       43.907 < 2a  42       a byte from the logger
//      347.118 time-out       a read that got nothing within the time-out
//        0.000 opened COM1:9600,N,8,1 /dev/ttyUSB0
//        0.000 not opened: /dev/ttyUSB0: No such file or directory
//     1502.330 lost: /dev/ttyUSB0: Input/output error
//     1502.330 opened COM1:9600,N,8,1 /dev/ttyUSB0     (opened again)
//     1877.251 flagged: break 1, framing 1   receive errors the UART flagged
//     2210.004 closed
//
// A byte the line could not send, because it was not open, is not written
// down as sent. A loss the line noticed while no routine ran is written
// down at the next routine.

#include "line.h"

#include <QElapsedTimer>
#include <QIODevice>

#include <memory>
#include <optional>

namespace nubik {

class TraceLine final : public Line {
  public:
    TraceLine(std::unique_ptr<Line> inner, std::unique_ptr<QIODevice> out);
    ~TraceLine() override;
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;

    qint16 open(const std::string& settings) override;
    void close() override;
    void setTimeout(int milliseconds) override;
    void initTimer() override;
    void pause(double milliseconds) override;
    void send(quint8 byte) override;
    int read() override;
    void discardInput() override;
    bool inputWaiting(int withinMs) override;
    ReceiveErrors takeReceiveErrors() override;
    QString errorString() const override;
    LineState state() const override;

    QString writeFailure() const { return writeFailure_; }

  private:
    void write(const QString& what);
    void writeByte(char direction, int byte);
    // Writes down the line's coming and going since the last look.
    void noteState();
    QString openedText() const;

    std::unique_ptr<Line> inner_;
    std::unique_ptr<QIODevice> out_;
    QString writeFailure_;
    QElapsedTimer sinceOpened_;
    QString settings_;
    bool open_ = false;
};

// Why a trace could not be put in place.
struct TraceRefused {
    // At the name: something else than a regular file (a FIFO, a device, a
    // folder, a file of the kernel's own under /proc or /sys).
    bool notARegularFile = false;
    QString systemReason;  // otherwise: the system's words
};

// Puts a trace, written to fileName (created or emptied), around the line
// behind the routines. Nothing on success, else why not, and the line stays
// as it was. Only a regular file or a new one takes a trace: a FIFO nobody
// reads would hold the program in open() for good, a device or a file of
// the kernel's own is no place for one, and emptying it could do harm.
// Symbolic links are followed.
std::optional<TraceRefused> traceLineTo(const QString& fileName);

// The file the trace goes to, as it was named; empty while there is none.
QString traceFileName();

// Why the trace could not be written ("No space left on device"), from its
// first failed line on; empty while every line went out. The trace stops at
// that line: a trace with a gap would mislead more than one that ends.
QString traceWriteFailure();

}  // namespace nubik
