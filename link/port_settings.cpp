// The settings text and the device a COMn stands for: plain text work that
// every platform's line shares.

#include "port_settings.h"

#include "port_system.h"

#include <QByteArray>
#include <QtGlobal>

#include <cctype>
#include <vector>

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
    return chosenDevice(port).value_or(defaultDevice(port));
}

DeviceSource deviceSourceForPort(int port) {
    if (chosenDevice(port)) {
        return DeviceSource::Option;
    }
    const QByteArray variable = "NUBIK_COM" + QByteArray::number(port);
    return qEnvironmentVariableIsSet(variable.constData()) ? DeviceSource::Variable
                                                           : DeviceSource::System;
}

QString defaultDevice(int port) {
    const QByteArray variable = "NUBIK_COM" + QByteArray::number(port);
    const QString mapped = qEnvironmentVariable(variable.constData());
    // Set but empty names no device: the line says so rather than open
    // COM1's default behind the operator's back.
    if (qEnvironmentVariableIsSet(variable.constData())) {
        return mapped;
    }
    return systemDevice(port);
}

}  // namespace nubik
