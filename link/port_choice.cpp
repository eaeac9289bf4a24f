// The device a front end's --port chose for a COMn, ahead of NUBIK_COMn.

#include "nubik.h"
#include "port_settings.h"
#include "port_system.h"
#include "serial_handle.h"
#include "serial_line.h"

#include <QRegularExpression>

#include <map>

namespace nubik {

namespace {

std::map<int, QString>& choices() {
    static std::map<int, QString> chosen;
    return chosen;
}

}  // namespace

void choosePortDevice(int port, const QString& name) {
    if (name.isEmpty()) {
        choices().erase(port);
    } else {
        choices()[port] = name;
    }
}

std::optional<QString> chosenDevice(int port) {
    const auto chosen = choices().find(port);
    if (chosen == choices().end()) {
        return std::nullopt;
    }
    // "COM3" as the settings text writes it: the window's own name for a
    // port, for an operator who knows the logger by it.
    static const QRegularExpression comPort(QStringLiteral("^[Cc][Oo][Mm]([1-9][0-9]{0,2})$"));
    const QRegularExpressionMatch m = comPort.match(chosen->second);
    if (m.hasMatch() && m.captured(1).toInt() <= 255) {
        return defaultDevice(m.captured(1).toInt());
    }
    return chosen->second;
}

QString portDevice(int port) {
    return canonicalPortName(deviceForPort(port));
}

QString resolvedDevice(const QString& name) {
    return hostPortSystem()->resolve(name);
}

std::optional<LineFailure> unknownPort(int port) {
    const QString device = portDevice(port);
    if (isSystemPort(device)) {
        return std::nullopt;
    }
    LineFailure failure;
    failure.kind = FailureKind::NotFound;
    failure.device = device;
    // What opening it would have said: the operator reads why before the list.
    failure.reason = systemWords(SystemReason::NoSuchDevice);
    failure.source = deviceSourceForPort(port);
    failure.ports = serialPorts();
    return failure;
}

QList<PortEntry> serialPorts() {
    return hostPortSystem()->ports();
}

}  // namespace nubik
