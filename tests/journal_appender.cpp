// Appends entries to a journal as fast as it can, for the test of programs
// appending at once: journal_appender FOLDER DEVICE COUNT.

#include "journal.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: journal_appender FOLDER DEVICE COUNT\n", stderr);
        return 2;
    }
    journal::Journal j(args[1]);
    // A small limit makes every few appends a rewrite.
    if (const int limit = qEnvironmentVariableIntValue("QX_JOURNAL_LIMIT"); limit > 0) {
        j.setLimits(limit, 5);
    }
    const int count = args[3].toInt();
    for (int i = 0; i < count; ++i) {
        journal::Entry e;
        e.event = journal::Event::Transfer;
        e.device = args[2];
        e.at = QDateTime::currentDateTimeUtc();
        e.count = i;
        e.channels = QStringLiteral("1,2");
        e.interval = 10;
        // The problem as facts, on one line: the words are not the
        // journal's to give.
        if (const journal::Problem p = j.append(e)) {
            std::fprintf(stderr, "%s %d %d\n", p.path.toLocal8Bit().constData(), int(p.what),
                         p.systemError);
            return 1;
        }
    }
    return 0;
}
