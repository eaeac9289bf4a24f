// qx736-cli: the logger from a shell, with the window's procedures and its
// German messages, on QtCore and Qt Serial Port alone.

#include "console_text.h"
#include "german.h"
#include "options.h"
#include "run.h"
#include "standard_descriptors.h"
#include "stop_signals.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Closed, 2 would become the port, and the progress text would go to
    // the logger.
    if (!session::fillStandardDescriptors()) {
        return cli::LineUnusable;  // the line was not opened
    }
    cli::catchStopSignals();
    // A closed pipe on standard output is a write that failed, told and
    // given its exit status, not a silent death.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // QtCore's application object needs no display; it is there before the
    // parser, whose own errors then come in German as ours do.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx736-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX736_VERSION));
    session::installGermanTexts();

    const cli::Parsed parsed = cli::parse(QCoreApplication::arguments());
    session::printText(stdout, parsed.standardOutput);
    session::printText(stderr, parsed.standardError);
    if (!parsed.invocation) {
        return parsed.exitStatus;
    }
    return cli::run(*parsed.invocation);
}
