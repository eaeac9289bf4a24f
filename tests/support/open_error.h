#pragma once

// The line's last failure in one line, as the trace writes it down: the
// device (the settings text when they did not parse) and the system's reason;
// empty while nothing failed.

#include "nubik.h"

#include <QString>

inline QString openError() {
    const nubik::LineFailure f = nubik::lineState().failure;
    if (f.kind == nubik::FailureKind::None) {
        return {};
    }
    const QString& subject = f.kind == nubik::FailureKind::InvalidSettings ? f.settings : f.device;
    return subject + QStringLiteral(": ") + f.reason;
}
