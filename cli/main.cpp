// qx736-cli: the logger from a shell, with the window's procedures and its
// German messages, on QtCore and Qt Serial Port alone.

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

    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const cli::Parsed parsed = cli::parse(arguments);
    std::fputs(parsed.standardOutput.toLocal8Bit().constData(), stdout);
    std::fputs(parsed.standardError.toLocal8Bit().constData(), stderr);
    if (!parsed.invocation) {
        return parsed.exitStatus;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx736-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX736_VERSION));
    return cli::run(*parsed.invocation);
}
