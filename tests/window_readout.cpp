// The window's "Auslesen", for a test that compares what another front end
// writes with what the window writes for the same recording:
//
//   window_readout DEVICE FILE
//
// opens the console's window on Qt's offscreen platform (on Windows its own,
// or the one QT_QPA_PLATFORM names) with COM1 on DEVICE,
// reads out into FILE as the operator would, and prints every message the
// window showed, one a line. Exit status 0 when it showed none.

#include "main_window.h"
#include "nubik.h"
#include "platform_start.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Offscreen unless a platform is named; on Windows the platform the
    // console ships with, the only one in its folder.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !session::headlessPlatform().isEmpty()) {
        qputenv("QT_QPA_PLATFORM", session::headlessPlatform());
    }
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: window_readout DEVICE FILE\n");
        return 2;
    }
    nubik::choosePortDevice(1, args[1]);
    int shown = 0;
    QX736_Auslesen window;
    window.setMessageSink([&shown](const messages::Message& m) {
        ++shown;
        std::printf("%s: %s\n", m.text.toUtf8().constData(), m.detail.toUtf8().constData());
    });
    window.load();
    window.show();
    window.controls().Text1->setText(args[2]);
    QCoreApplication::processEvents();
    window.controls().Auslesen->click();
    return shown == 0 ? 0 : 1;
}
