#include "application.h"
#include "console_options.h"
#include "console_stop_signals.h"
#include "german.h"
#include "main_window.h"
#include "platform_start.h"
#include "runtime_dir.h"
#include "standard_descriptors.h"

#include <QApplication>

#include <optional>

int main(int argc, char* argv[]) {
    // Before anything opens a file, the --help text included.
    if (!session::fillStandardDescriptors()) {
        return 1;
    }
    session::provideRuntimeDir();
    {
        // QtCore alone, which needs no display, for the parser's own errors
        // in German; gone again before the window's application comes.
        int earlyArgc = argc;
        QCoreApplication early(earlyArgc, argv);
        session::installGermanTexts();
        if (const auto answered = consoleOptions::answerWithoutDisplay(argc, argv)) {
            return *answered;
        }
    }
    std::optional<session::PlatformStart> starting(std::in_place,
                                                   consoleOptions::unreachableDisplay());
    QApplication app(argc, argv);
    starting.reset();
    describeApplication();
    session::installGermanTexts();
    procedures::LineRequest line;
    if (const auto refused = consoleOptions::takeOptions(QApplication::arguments(), line)) {
        return *refused;
    }

    QX736_Auslesen window;
    new StopSignals(&window);  // owned by the window
    if (!window.load(line)) {
        if (const auto& refused = window.traceRefused()) {
            return consoleOptions::traceRefused(*refused);
        }
        return 0;  // stopped while the start-up message was up
    }
    session::letGoOfConsole();
    window.show();
    return QApplication::exec();
}
