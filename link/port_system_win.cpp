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

// Windows keeps no record of which program holds a port, nor lock files,
// groups or terminals that a COM port could be: only the names and the
// list are its to answer.
class WinPortSystem final : public PortSystem {
  public:
    // "COM3" is a port name, not a file: CreateFile takes it as it is.
    QString resolve(const QString& name) const override { return name.trimmed(); }
    QList<PortEntry> ports() const override;
};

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

}  // namespace

std::unique_ptr<PortSystem> hostPortSystem() {
    return std::make_unique<WinPortSystem>();
}

QString systemDevice(int port) {
    return QStringLiteral("COM%1").arg(port);
}

}  // namespace nubik
