#include "application.h"
#include "main_window.h"
#include "runtime_dir.h"
#include "stop_signals.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    session::provideRuntimeDir();
    QApplication app(argc, argv);
    describeApplication();

    QX736_Auslesen window;
    new StopSignals(&window);  // owned by the window
    if (!window.load()) {
        return 0;  // stopped while the start-up message was up
    }
    window.show();
    return QApplication::exec();
}
