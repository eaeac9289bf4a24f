#include "application.h"
#include "main_window.h"
#include "options.h"
#include "runtime_dir.h"
#include "stop_signals.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (const auto answered = consoleOptions::answerWithoutDisplay(argc, argv)) {
        return *answered;
    }
    session::provideRuntimeDir();
    QApplication app(argc, argv);
    describeApplication();
    procedures::LineRequest line;
    if (const auto refused = consoleOptions::takeOptions(QApplication::arguments(), line)) {
        return *refused;
    }

    QX736_Auslesen window;
    new StopSignals(&window);  // owned by the window
    if (!window.load(line)) {
        if (!window.traceRefused().isEmpty()) {
            return consoleOptions::traceRefused(line.trace, window.traceRefused());
        }
        return 0;  // stopped while the start-up message was up
    }
    window.show();
    return QApplication::exec();
}
