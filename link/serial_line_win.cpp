// The real line on Windows, straight on the Win32 communications API: a COM
// port opened as \\.\COMn, set up with a DCB, read and written a byte at a
// time with the time-outs the routines ask for.

#include "port_system.h"
#include "serial_line.h"
#include "windows_message.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <optional>
#include <thread>

#include <windows.h>

namespace nubik {

namespace {

// What a failed CreateFile means for the operator. Windows opens a COM port
// for one program at a time and refuses the next with "access denied": it
// means that the port is in use, not that this user may not have it.
FailureKind kindOfOpenError(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_NAME:
            return FailureKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return FailureKind::Busy;
        default:
            return FailureKind::Other;
    }
}

BYTE toDcbParity(char p) {
    switch (p) {
        case 'E':
            return EVENPARITY;
        case 'O':
            return ODDPARITY;
        case 'M':
            return MARKPARITY;
        case 'S':
            return SPACEPARITY;
        default:
            return NOPARITY;
    }
}

BYTE toDcbStopBits(int tenths) {
    switch (tenths) {
        case 15:
            return ONE5STOPBITS;
        case 20:
            return TWOSTOPBITS;
        default:
            return ONESTOPBIT;
    }
}

// "COM12" is only reachable as \\.\COM12: the short form stops at COM9.
// A name already in the device namespace is taken as it is.
std::wstring devicePath(const QString& name) {
    QString path = name;
    if (!path.startsWith(QLatin1String("\\\\.\\"))) {
        path.prepend(QLatin1String("\\\\.\\"));
    }
    return path.toStdWString();
}

class WinSerialLine final : public Line {
  public:
    explicit WinSerialLine(std::unique_ptr<PortSystem> system) : system_(std::move(system)) {}
    ~WinSerialLine() override { closePort(); }
    WinSerialLine(const WinSerialLine&) = delete;
    WinSerialLine& operator=(const WinSerialLine&) = delete;

    qint16 open(const std::string& settings) override {
        closePort();
        released_ = false;
        attemptMade_ = false;
        failure_ = LineFailure{};
        failure_.settings = QString::fromLatin1(settings.c_str());
        settings_ = parseSettings(settings);
        if (!settings_) {
            failure_.kind = FailureKind::InvalidSettings;
            failure_.reason = windowsMessage(ERROR_INVALID_PARAMETER);
            return 0;
        }
        deviceName_ = deviceForPort(settings_->port);
        return openPort() ? 1 : 0;
    }

    // After this nothing opens the line again until the next open().
    void close() override {
        released_ = true;
        closePort();
    }

    void setTimeout(int milliseconds) override { timeoutMs_ = milliseconds < 0 ? 0 : milliseconds; }

    // Nothing here measures time by the library's timer; TIMEINIT is kept for its callers.
    void initTimer() override {}

    void pause(double milliseconds) override {
        if (milliseconds > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
        }
    }

    void send(quint8 byte) override {
        if (!ready()) {
            return;
        }
        if (!applyTimeouts(timeoutMs_)) {
            return;
        }
        DWORD written = 0;
        const char c = static_cast<char>(byte);
        if (!WriteFile(handle_, &c, 1, &written, nullptr)) {
            lose(GetLastError());
        }
        // Written nothing within the write time-out: the byte is not sent,
        // as on a line whose far end holds it back; the device is still there.
    }

    int read() override {
        if (!ready()) {
            return -1;
        }
        if (pending_) {
            const int byte = *pending_;
            pending_.reset();
            return byte;
        }
        return readOne(timeoutMs_);
    }

    void discardInput() override {
        if (!ready()) {
            return;
        }
        pending_.reset();
        if (!PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT)) {
            lose(GetLastError());
        }
    }

    // Windows tells how much the driver holds but cannot wait for the first
    // byte without taking it: a byte that arrives in time is read and kept
    // for the next read().
    bool inputWaiting(int withinMs) override {
        if (!ready()) {
            return false;
        }
        if (pending_) {
            return true;
        }
        const std::optional<DWORD> queued = pollComm();
        if (!queued) {
            return false;
        }
        if (*queued > 0) {
            return true;
        }
        const int byte = readOne(withinMs);
        if (byte < 0) {
            return false;
        }
        pending_ = byte;
        return true;
    }

    ReceiveErrors takeReceiveErrors() override {
        if (handle_ != INVALID_HANDLE_VALUE) {
            pollComm();
        }
        const ReceiveErrors taken = errors_;
        errors_ = {};
        return taken;
    }

    QString errorString() const override {
        if (failure_.kind == FailureKind::None) {
            return {};
        }
        const QString& subject =
            failure_.kind == FailureKind::InvalidSettings ? failure_.settings : failure_.device;
        return subject + QStringLiteral(": ") + failure_.reason;
    }

    LineState state() const override { return {handle_ != INVALID_HANDLE_VALUE, failure_}; }

  private:
    // As on Linux: while the line is not open, the first routine of a
    // command that needs the device opens it again with the same settings,
    // once; the next command, after a turn of the event loop, tries afresh.
    bool ready() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            return true;
        }
        if (!settings_ || released_ || attemptMade_) {
            return false;
        }
        holdAttemptsUntilIdle();
        return openPort();
    }

    void holdAttemptsUntilIdle() {
        if (attemptMade_) {
            return;
        }
        attemptMade_ = true;
        if (QCoreApplication::instance()) {
            QTimer::singleShot(0, QCoreApplication::instance(), [this] { attemptMade_ = false; });
        }
    }

    bool openPort() {
        LineFailure fresh;
        fresh.settings = failure_.settings;
        fresh.device = deviceName_;
        failure_ = fresh;
        const QString device = system_->resolve(deviceName_);
        if (device.isEmpty()) {
            return fail(FailureKind::NotFound, windowsMessage(ERROR_FILE_NOT_FOUND), deviceName_);
        }
        // Windows itself opens a COM port for one program at a time, but a
        // driver may allow more (Wine's does, on a pseudo-terminal): a name
        // of our own, held while the port is open, keeps out a second
        // console or command line whatever the driver allows.
        if (const DWORD holder = claim(device); holder != 0) {
            if (holder != DWORD(-1)) {
                failure_.holderPid = holder;
                failure_.holderProgram = system_->programOf(holder);
            }
            return fail(FailureKind::Busy, windowsMessage(ERROR_BUSY), device);
        }
        const std::wstring path = devicePath(device);
        // No sharing: a COM port belongs to one program at a time.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            releaseClaim();
            return fail(kindOfOpenError(code), windowsMessage(code), device);
        }
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(h, &dcb)) {
            const DWORD code = GetLastError();
            CloseHandle(h);
            releaseClaim();
            return fail(FailureKind::Other, windowsMessage(code), device);
        }
        dcb.BaudRate = static_cast<DWORD>(settings_->baud);
        dcb.ByteSize = static_cast<BYTE>(settings_->dataBits);
        dcb.Parity = toDcbParity(settings_->parity);
        dcb.StopBits = toDcbStopBits(settings_->stopTenths);
        dcb.fBinary = TRUE;
        dcb.fParity = settings_->parity != 'N';
        // No flow control of either kind; DTR and RTS held on, as a plain
        // cable to the logger expects.
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        // Every byte as it came, a zero byte and a damaged one too: the
        // receive errors say which ones the UART flagged. A driver that
        // stopped at the first error would starve the read-out instead.
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(h, &dcb)) {
            const DWORD code = GetLastError();
            CloseHandle(h);
            releaseClaim();
            return fail(FailureKind::Other, windowsMessage(code), device);
        }
        handle_ = h;
        appliedTimeoutMs_.reset();
        pending_.reset();
        errors_ = {};
        // Whatever a previous session left in the buffers is not ours to
        // read, nor are the errors it met.
        PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
        DWORD stale = 0;
        ClearCommError(handle_, &stale, nullptr);
        return true;
    }

    // The name exists as long as a handle to it is open: one that exists
    // already is another holder's, whose process id it holds, so that the
    // operator is told which program to close. 0 when the port is ours now,
    // else the holder's id (-1 when it is not to be read).
    DWORD claim(const QString& device) {
        QString name = device.toUpper();
        name.replace(QLatin1Char('\\'), QLatin1Char('_'));
        const std::wstring wide = (QStringLiteral("Local\\qx736-port-") + name).toStdWString();
        HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(DWORD), wide.c_str());
        if (!m) {
            return 0;  // no name to be had: the driver's word alone counts
        }
        const bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
        auto* pid = static_cast<DWORD*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, sizeof(DWORD)));
        DWORD holder = 0;
        if (pid) {
            if (taken) {
                holder = *pid;
            } else {
                *pid = GetCurrentProcessId();
            }
            UnmapViewOfFile(pid);
        }
        if (taken) {
            CloseHandle(m);
            return holder != 0 ? holder : DWORD(-1);
        }
        claim_ = m;
        return 0;
    }

    void releaseClaim() {
        if (claim_) {
            CloseHandle(claim_);
            claim_ = nullptr;
        }
    }

    bool fail(FailureKind kind, const QString& reason, const QString& device) {
        failure_.kind = kind;
        failure_.reason = reason;
        failure_.device = device;
        if (kind == FailureKind::NotFound) {
            failure_.ports = system_->ports();
        }
        return false;
    }

    // A read returns the first byte the moment it is there, or nothing
    // after withinMs: the one combination of time-outs Windows gives that
    // meaning. Zero returns at once with what the driver holds.
    bool applyTimeouts(int withinMs) {
        if (appliedTimeoutMs_ == withinMs) {
            return true;
        }
        COMMTIMEOUTS t{};
        if (withinMs > 0) {
            t.ReadIntervalTimeout = MAXDWORD;
            t.ReadTotalTimeoutMultiplier = MAXDWORD;
            t.ReadTotalTimeoutConstant = static_cast<DWORD>(withinMs);
        } else {
            t.ReadIntervalTimeout = MAXDWORD;
        }
        // A byte takes about a millisecond at 9600 baud; a second more than
        // the read's time-out means the line does not take it.
        t.WriteTotalTimeoutConstant = static_cast<DWORD>(withinMs) + 1000;
        if (!SetCommTimeouts(handle_, &t)) {
            lose(GetLastError());
            return false;
        }
        appliedTimeoutMs_ = withinMs;
        return true;
    }

    int readOne(int withinMs) {
        if (!applyTimeouts(withinMs)) {
            return -1;
        }
        unsigned char c = 0;
        DWORD got = 0;
        if (!ReadFile(handle_, &c, 1, &got, nullptr)) {
            lose(GetLastError());
            return -1;
        }
        if (got == 1) {
            return c;
        }
        // Nothing within the time: a silent logger, or an adapter that was
        // pulled out and whose driver still lets reads time out. Asking the
        // driver for its state tells the two apart where it can.
        pollComm();
        return -1;
    }

    // Collects the receive errors the driver flagged since it was last
    // asked, which asking clears, and says how many bytes it holds.
    std::optional<DWORD> pollComm() {
        DWORD flags = 0;
        COMSTAT stat{};
        if (!ClearCommError(handle_, &flags, &stat)) {
            lose(GetLastError());
            return std::nullopt;
        }
        countErrors(flags);
        return stat.cbInQue;
    }

    void countErrors(DWORD flags) {
        errors_.breaks += (flags & CE_BREAK) ? 1 : 0;
        errors_.framing += (flags & CE_FRAME) ? 1 : 0;
        errors_.parity += (flags & CE_RXPARITY) ? 1 : 0;
        errors_.overrun += (flags & CE_OVERRUN) ? 1 : 0;
        errors_.bufferOverrun += (flags & CE_RXOVER) ? 1 : 0;
    }

    // The device went away (an adapter pulled out, a driver that gave up).
    // The line is closed at once, and this command does not reopen it
    // behind its own back: what it has sent so far went to the old device.
    void lose(DWORD code) {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return;
        }
        closePort();
        failure_.kind = FailureKind::Gone;
        failure_.reason = windowsMessage(code);
        holdAttemptsUntilIdle();
    }

    void closePort() {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return;
        }
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        releaseClaim();
        pending_.reset();
    }

    std::unique_ptr<PortSystem> system_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HANDLE claim_ = nullptr;  // the name that marks the port as ours while it is open
    int timeoutMs_ = 1000;
    std::optional<int> appliedTimeoutMs_;  // the read time-out the port has now
    std::optional<int> pending_;           // a byte inputWaiting() read ahead
    ReceiveErrors errors_;                 // flagged and not yet taken

    std::optional<PortSettings> settings_;  // of the last open(); none when it did not parse
    QString deviceName_;                    // the port as named ("COM1")
    LineFailure failure_;
    bool released_ = false;     // closed by its owner: nothing reopens it
    bool attemptMade_ = false;  // this command has had its attempt (or lost the line)
};

}  // namespace

std::unique_ptr<Line> makeSerialLine(std::unique_ptr<PortSystem> system) {
    return std::make_unique<WinSerialLine>(system ? std::move(system)
                                                  : std::make_unique<HostPortSystem>());
}

}  // namespace nubik
