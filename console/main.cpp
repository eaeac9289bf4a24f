#include "main_window.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QX736"));

    QX736_Auslesen window;
    window.load();
    window.show();
    return QApplication::exec();
}
