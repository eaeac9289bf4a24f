#include "nubik.h"

#include "line.h"
#include "serial_line.h"

namespace {

std::unique_ptr<nubik::Line>& current() {
    static std::unique_ptr<nubik::Line> line;
    if (!line) {
        line = nubik::makeSerialLine();
    }
    return line;
}

}  // namespace

namespace nubik {

std::unique_ptr<Line> installLine(std::unique_ptr<Line> line) {
    std::unique_ptr<Line> previous = std::move(current());
    current() = line ? std::move(line) : makeSerialLine();
    return previous;
}

LineState lineState() {
    return current()->state();
}

void discardInput() {
    current()->discardInput();
}

bool inputWaiting(int withinMs) {
    return current()->inputWaiting(withinMs < 0 ? 0 : withinMs);
}

ReceiveErrors receiveErrors() {
    return current()->takeReceiveErrors();
}

}  // namespace nubik

qint16 OPENCOM(const std::string& settings) {
    return current()->open(settings);
}

void CLOSECOM() {
    current()->close();
}

void TIMEOUTS(qint16 milliseconds) {
    current()->setTimeout(milliseconds);
}

void TIMEINIT() {
    current()->initTimer();
}

void DELAY(double milliseconds) {
    current()->pause(milliseconds);
}

void SENDBYTE(qint16 byte) {
    // A value outside a byte would be silently truncated by the port; callers
    // clamp before sending, so anything else is dropped rather than mangled.
    if (byte < 0 || byte > 255) {
        return;
    }
    current()->send(static_cast<quint8>(byte));
}

qint16 READBYTE() {
    return static_cast<qint16>(current()->read());
}
