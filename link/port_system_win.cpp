// What Windows says about its serial ports. It has no lock files and no
// device nodes: a port is a name ("COM3") that CreateFile opens for one
// program at a time, and the ports a driver brings are listed in the
// registry.

#include "port_system.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

#include <windows.h>

namespace nubik {

namespace {

// "COM12" sorts after "COM3".
int portNumber(const QString& name) {
    static const QRegularExpression com(QStringLiteral("^COM([0-9]+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(name);
    return m.hasMatch() ? m.captured(1).toInt() : INT_MAX;
}

}  // namespace

bool isSystemPort(const QString& name) {
    return !HostPortSystem().resolve(name).isEmpty();
}

HostPortSystem::HostPortSystem(QString byIdDir) : byIdDir_(std::move(byIdDir)) {}

// Windows does not tell case apart in a device's name, and "\\.\" only
// says that the name is one of the device namespace. Leading zeros are
// kept: "COM03" is no name of COM3.
QString canonicalPortName(const QString& name) {
    static const QRegularExpression deviceNamespace(QStringLiteral(R"(^[\\/][\\/][.?][\\/])"));
    QString port = name.trimmed();
    port.remove(deviceNamespace);
    return port.toUpper();
}

// "COM3" is a port name, not a file: CreateFile takes it as it is. A name
// the system has no device for ("COM5X", a port of an adapter that is not
// plugged in) leads nowhere: the operator is shown the ports there are.
QString HostPortSystem::resolve(const QString& name) const {
    const QString port = canonicalPortName(name);
    if (port.isEmpty() || port.contains(QLatin1Char('\\')) || port.contains(QLatin1Char('/'))) {
        return {};
    }
    wchar_t target[1024];
    const std::wstring wide = port.toStdWString();
    if (QueryDosDeviceW(wide.c_str(), target, sizeof target / sizeof target[0]) != 0) {
        return port;
    }
    const QList<PortEntry> listed = ports();
    const bool known = std::any_of(listed.begin(), listed.end(), [&](const PortEntry& entry) {
        return entry.device.compare(port, Qt::CaseInsensitive) == 0;
    });
    return known ? port : QString();
}

QString HostPortSystem::stableName(const QString&) const {
    return {};
}

// Each value of HARDWARE\DEVICEMAP\SERIALCOMM is a port a driver made, its
// name the driver's device ("\Device\VCP0" for an FTDI adapter), its data
// the port's name, as the Device Manager shows it.
QList<PortEntry> HostPortSystem::ports() const {
    QList<PortEntry> list;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return list;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = sizeof name / sizeof name[0];
        wchar_t data[256];
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result != ERROR_SUCCESS || type != REG_SZ) {
            continue;
        }
        QString port = QString::fromWCharArray(data, static_cast<int>(dataBytes / sizeof(wchar_t)));
        port.truncate(port.indexOf(QChar(0)) < 0 ? port.size() : port.indexOf(QChar(0)));
        PortEntry entry;
        entry.device = port;
        entry.description = QString::fromWCharArray(name, static_cast<int>(nameLength));
        list.append(entry);
    }
    RegCloseKey(key);
    std::sort(list.begin(), list.end(), [](const PortEntry& a, const PortEntry& b) {
        const int na = portNumber(a.device);
        const int nb = portNumber(b.device);
        return na != nb ? na < nb : a.device < b.device;
    });
    return list;
}

// Windows keeps no record of which program holds a port; the line leaves
// its own process id under the port's name while it holds one.
qint64 HostPortSystem::lockHolder(const QString&) const {
    return 0;
}

// The program's file name ("qx736.exe"), as the Task Manager lists it;
// another user's process may not be asked.
QString HostPortSystem::programOf(qint64 pid) const {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) {
        return {};
    }
    wchar_t path[MAX_PATH * 4];
    DWORD length = sizeof path / sizeof path[0];
    QString program;
    if (QueryFullProcessImageNameW(process, 0, path, &length)) {
        program = QString::fromWCharArray(path, static_cast<int>(length));
        program = program.mid(program.lastIndexOf(QLatin1Char('\\')) + 1);
    }
    CloseHandle(process);
    return program;
}

// Nor lock files, nor terminals that a COM port could be.
QString HostPortSystem::leftLockFile(const QString&) const {
    return {};
}

Terminal HostPortSystem::terminalOf(const QString&) const {
    return Terminal::None;
}

// The line asks the driver itself (ClearCommError) for what it flagged.
std::optional<ReceiveErrors> HostPortSystem::receiveErrorCounts(int) {
    return std::nullopt;
}

QString HostPortSystem::group(const QString&) const {
    return {};
}

// CreateFile without sharing is already exclusive, for every user.
int HostPortSystem::lockExclusive(int) {
    return 0;
}

std::optional<int> HostPortSystem::serialFlags(int) {
    return std::nullopt;
}

bool HostPortSystem::setSerialFlags(int, int) {
    return false;
}

}  // namespace nubik
