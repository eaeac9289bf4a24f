#pragma once

#include "line_state.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>

namespace nubik {

// A settings text taken apart: "COM1:9600,N,8,1".
struct PortSettings {
    int port = 0;  // the n of COMn, 1 or more
    qint32 baud = 0;
    char parity = 'N';    // N, E, O, M or S
    int dataBits = 8;     // 5..8
    int stopTenths = 10;  // 10, 15 or 20: one, one and a half or two stop bits

    bool operator==(const PortSettings& o) const {
        return port == o.port && baud == o.baud && parity == o.parity && dataBits == o.dataBits &&
               stopTenths == o.stopTenths;
    }
};

// The whole text must parse; anything left over or out of range gives nothing.
std::optional<PortSettings> parseSettings(const std::string& text);

// The device that COMn stands for on this system: the one chosen for it
// (choosePortDevice), else the one NUBIK_COMn names, else the system's own
// COMn (defaultDevice).
QString deviceForPort(int port);

// Which of the three named the device deviceForPort gives.
DeviceSource deviceSourceForPort(int port);

// What COMn stands for without a choice: NUBIK_COMn when it is set, else
// /dev/ttyS<n-1> (Linux) or COMn (Windows).
QString defaultDevice(int port);

// The device chosen for COMn, if one was; "COMm" chosen is what COMm stands
// for without a choice.
std::optional<QString> chosenDevice(int port);

}  // namespace nubik
