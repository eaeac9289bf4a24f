/*
 * Fills in Qt's static application properties, which windows and message boxes created later pick
 * up without being told.
 */
#include "application.h"

#include "window_icon.h"

#include <QApplication>

void describeApplication() {
    QApplication::setApplicationName(QStringLiteral("QX736"));
    QApplication::setApplicationVersion(QStringLiteral(QX736_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("qx736"));
    QApplication::setWindowIcon(session::programIcon(QStringLiteral("qx736")));
}
