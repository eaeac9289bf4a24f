// qx736-cli: the logger from a shell, with the window's procedures and its
// German messages, on QtCore and Qt Serial Port alone.

#include "cli_options.h"
#include "cli_stop_signals.h"
#include "command_words.h"
#include "german.h"
#include "run.h"
#include "standard_descriptors.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    // Closed, 2 would become the port, and the progress text would go to
    // the logger.
    if (!session::fillStandardDescriptors()) {
        return cli::LineUnusable;  // the line was not opened
    }
    cli::catchStopSignals();
    cli::failWritesToClosedPipes();

    // QtCore's application object needs no display; it is there before the
    // parser, whose own errors then come in German as ours do.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx736-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX736_VERSION));
    session::installGermanTexts();

    const cli::Parsed parsed = cli::parse(QCoreApplication::arguments());
    if (!parsed.invocation) {
        return messages::printAnswer(QStringLiteral("qx736-cli"), parsed.exitStatus,
                                     parsed.standardOutput, parsed.standardError);
    }
    return cli::run(*parsed.invocation);
}
