#pragma once

#include "line_state.h"

#include <QString>
#include <QtGlobal>

#include <string>

namespace nubik {

// What the seven routines need of a serial line. The real one sits on a
// serial port; tests install a fake that records every call in order.
// Each method mirrors one routine, so a recording of calls is a recording
// of exactly what a handler asked the library to do.
class Line {
  public:
    virtual ~Line() = default;

    // Opens the line for a settings text such as "COM1:9600,N,8,1".
    // 0 means failure (errorString() then says why); any other value means open.
    virtual qint16 open(const std::string& settings) = 0;
    virtual void close() = 0;
    virtual void setTimeout(int milliseconds) = 0;
    virtual void initTimer() = 0;
    virtual void pause(double milliseconds) = 0;
    virtual void send(quint8 byte) = 0;
    // The next byte received, 0..255, or -1 when none arrives within the time-out.
    virtual int read() = 0;
    // Drops what has arrived and not been read, such as an answer that came
    // after its request had timed out.
    virtual void discardInput() = 0;
    // Whether a byte has arrived that nobody has read, waiting up to
    // withinMs for one when none has yet. Reads nothing away.
    virtual bool inputWaiting(int withinMs) = 0;
    // The receive errors the UART flagged since the last call, or since the
    // line opened; a line that cannot tell reports none.
    virtual ReceiveErrors takeReceiveErrors() { return {}; }

    // The last failure to open or to keep the line open, naming the device
    // where one was involved ("/dev/ttyS0: Permission denied"); empty while
    // the line is open.
    virtual QString errorString() const = 0;

    // Whether the line is open now and, if not, why. A line that does not
    // watch a device of its own, such as a recording fake, counts as open.
    virtual LineState state() const { return {true, {}}; }
};

}  // namespace nubik
