/*
 * Stores the program's identity in Qt's process-wide properties.
 */
#include "application.h"

#include <QApplication>

void describeApplication() {
    QApplication::setApplicationName(QStringLiteral("QX736"));
    // QX736_VERSION must expand to a quoted string literal.
    QApplication::setApplicationVersion(QStringLiteral(QX736_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("qx736"));
}
