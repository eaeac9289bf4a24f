// The handle on Windows, straight on the Win32 communications API: a COM
// port opened as \\.\COMn, set up with a DCB, read and written a byte at a
// time with the time-outs the line asks for. Windows tells of a pulled
// adapter only when a routine asks: the line finds the loss then.

#include "serial_handle.h"
#include "windows_message.h"

#include <optional>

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

using Outcome = SerialHandle::Outcome;

class WinHandle final : public SerialHandle {
  public:
    WinHandle() = default;
    ~WinHandle() override { close(); }
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;

    std::optional<Refusal> open(const QString& device, const PortSettings& settings) override {
        close();
        // Windows itself opens a COM port for one program at a time, but a
        // driver may allow more (Wine's does, on a pseudo-terminal): a name
        // of our own, held while the port is open, keeps out a second
        // console or command line whatever the driver allows.
        if (const DWORD holder = claim(device); holder != 0) {
            Refusal busy{FailureKind::Busy, windowsMessage(ERROR_BUSY)};
            busy.holderPid = holder != DWORD(-1) ? holder : 0;
            return busy;
        }
        const std::wstring path = devicePath(device);
        // No sharing: a COM port belongs to one program at a time.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            releaseClaim();
            return Refusal{kindOfOpenError(code), windowsMessage(code)};
        }
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(h, &dcb)) {
            const DWORD code = GetLastError();
            CloseHandle(h);
            releaseClaim();
            return Refusal{FailureKind::Other, windowsMessage(code)};
        }
        dcb.BaudRate = static_cast<DWORD>(settings.baud);
        dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
        dcb.Parity = toDcbParity(settings.parity);
        dcb.StopBits = toDcbStopBits(settings.stopTenths);
        dcb.fBinary = TRUE;
        dcb.fParity = settings.parity != 'N';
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
            return Refusal{FailureKind::Other, windowsMessage(code)};
        }
        handle_ = h;
        applied_.reset();
        pending_.reset();
        errors_ = {};
        // Whatever a previous session left in the buffers is not ours to
        // read, nor are the errors it met.
        PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
        DWORD stale = 0;
        ClearCommError(handle_, &stale, nullptr);
        return std::nullopt;
    }

    bool isOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

    void close() override {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return;
        }
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        releaseClaim();
        pending_.reset();
    }

    // Written nothing within the write time-out: the byte is not sent, as
    // on a line whose far end holds it back; the device is still there.
    Outcome send(quint8 byte, int timeoutMs) override {
        if (!applyTimeouts(readMs_, timeoutMs)) {
            return Outcome::Lost;
        }
        DWORD written = 0;
        const char c = static_cast<char>(byte);
        if (!WriteFile(handle_, &c, 1, &written, nullptr)) {
            return lost(GetLastError());
        }
        return written == 1 ? Outcome::Done : Outcome::TimedOut;
    }

    Outcome read(quint8& byte, int timeoutMs) override {
        if (pending_) {
            byte = *pending_;
            pending_.reset();
            return Outcome::Done;
        }
        return readOne(byte, timeoutMs);
    }

    // Windows tells how much the driver holds but cannot wait for the first
    // byte without taking it: a byte that arrives in time is read and kept
    // for the next read().
    Outcome waitForInput(int withinMs) override {
        if (pending_) {
            return Outcome::Done;
        }
        DWORD queued = 0;
        if (const Outcome polled = pollComm(&queued); polled != Outcome::Done) {
            return polled;
        }
        if (queued > 0) {
            return Outcome::Done;
        }
        quint8 byte = 0;
        const Outcome outcome = readOne(byte, withinMs);
        if (outcome == Outcome::Done) {
            pending_ = byte;
        }
        return outcome;
    }

    Outcome discardInput() override {
        pending_.reset();
        return PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT) ? Outcome::Done
                                                                 : lost(GetLastError());
    }

    Outcome takeReceiveErrors(ReceiveErrors& flagged) override {
        const Outcome polled = pollComm(nullptr);
        flagged = errors_;
        errors_ = {};
        return polled;
    }

    QString lossReason() const override { return windowsMessage(lossCode_); }

  private:
    Outcome lost(DWORD code) {
        lossCode_ = code;
        return Outcome::Lost;
    }

    // A read returns the first byte the moment it is there, or nothing
    // after readMs: the one combination of time-outs Windows gives that
    // meaning. Zero returns at once with what the driver holds.
    bool applyTimeouts(int readMs, int writeMs) {
        readMs_ = readMs;
        if (applied_ && applied_->first == readMs && applied_->second == writeMs) {
            return true;
        }
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        if (readMs > 0) {
            t.ReadTotalTimeoutMultiplier = MAXDWORD;
            t.ReadTotalTimeoutConstant = static_cast<DWORD>(readMs);
        }
        t.WriteTotalTimeoutConstant = static_cast<DWORD>(writeMs);
        if (!SetCommTimeouts(handle_, &t)) {
            lost(GetLastError());
            return false;
        }
        applied_.emplace(readMs, writeMs);
        return true;
    }

    Outcome readOne(quint8& byte, int withinMs) {
        if (!applyTimeouts(withinMs, applied_ ? applied_->second : withinMs + 1000)) {
            return Outcome::Lost;
        }
        unsigned char c = 0;
        DWORD got = 0;
        if (!ReadFile(handle_, &c, 1, &got, nullptr)) {
            return lost(GetLastError());
        }
        if (got == 1) {
            byte = c;
            return Outcome::Done;
        }
        // Nothing within the time: a silent logger, or an adapter that was
        // pulled out and whose driver still lets reads time out. Asking the
        // driver for its state tells the two apart where it can.
        const Outcome polled = pollComm(nullptr);
        return polled == Outcome::Done ? Outcome::TimedOut : polled;
    }

    // Collects the receive errors the driver flagged since it was last
    // asked, which asking clears, and how many bytes it holds.
    Outcome pollComm(DWORD* queued) {
        DWORD flags = 0;
        COMSTAT stat{};
        if (!ClearCommError(handle_, &flags, &stat)) {
            return lost(GetLastError());
        }
        errors_.breaks += (flags & CE_BREAK) ? 1 : 0;
        errors_.framing += (flags & CE_FRAME) ? 1 : 0;
        errors_.parity += (flags & CE_RXPARITY) ? 1 : 0;
        errors_.overrun += (flags & CE_OVERRUN) ? 1 : 0;
        errors_.bufferOverrun += (flags & CE_RXOVER) ? 1 : 0;
        if (queued) {
            *queued = stat.cbInQue;
        }
        return Outcome::Done;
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

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HANDLE claim_ = nullptr;  // the name that marks the port as ours while it is open
    // The read and the write time-out the port has now.
    std::optional<std::pair<int, int>> applied_;
    int readMs_ = 1000;              // the read time-out last asked for, which a send keeps
    std::optional<quint8> pending_;  // a byte waitForInput() read ahead
    ReceiveErrors errors_;           // flagged and not yet taken
    DWORD lossCode_ = 0;             // the system's error of the loss last reported
};

}  // namespace

std::unique_ptr<SerialHandle> makeSerialHandle() {
    return std::make_unique<WinHandle>();
}

QString systemWords(SystemReason reason) {
    switch (reason) {
        case SystemReason::InvalidArgument:
            return windowsMessage(ERROR_INVALID_PARAMETER);
        case SystemReason::NoSuchDevice:
            return windowsMessage(ERROR_FILE_NOT_FOUND);
    }
    return {};
}

}  // namespace nubik
