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

// Windows keeps no record of which program holds a port (the handle reads
// the process id the line leaves under the port's name), nor lock files,
// groups or terminals that a COM port could be: only the names, the list
// and a process's program are its to answer.
class WinPortSystem final : public PortSystem {
  public:
    QString resolve(const QString& name) const override;
    QList<PortEntry> ports() const override;
    QString programOf(qint64 pid) const override;
};

}  // namespace

// Windows does not tell case apart in a device's name, and "\\.\" only
// says that the name is one of the device namespace. Leading zeros are
// kept: "COM03" is no name of COM3.
QString canonicalPortName(const QString& name) {
    static const QRegularExpression deviceNamespace(QStringLiteral(R"(^[\\/][\\/][.?][\\/])"));
    QString port = name.trimmed();
    port.remove(deviceNamespace);
    return port.toUpper();
}

bool isSystemPort(const QString& name) {
    return !WinPortSystem().resolve(name).isEmpty();
}

// "COM3" is a port name, not a file: CreateFile takes it as it is. A name
// the system has no device for ("COM5X", a port of an adapter that is not
// plugged in) leads nowhere: the operator is shown the ports there are.
QString WinPortSystem::resolve(const QString& name) const {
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

// Each value of HARDWARE\DEVICEMAP\SERIALCOMM is a port a driver made, its
// name the driver's device ("\Device\VCP0" for an FTDI adapter), its data
// the port's name, as the Device Manager shows it.
QList<PortEntry> WinPortSystem::ports() const {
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

// The program's file name ("qx736.exe"), as the Task Manager lists it;
// another user's process may not be asked.
QString WinPortSystem::programOf(qint64 pid) const {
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

std::unique_ptr<PortSystem> hostPortSystem() {
    return std::make_unique<WinPortSystem>();
}

QString systemDevice(int port) {
    return QStringLiteral("COM%1").arg(port);
}

}  // namespace nubik
