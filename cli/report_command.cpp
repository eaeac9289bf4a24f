#include "report_command.h"

#include "report_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace cli {

namespace {

void tell(const QString& line) {
    std::fputs((QStringLiteral("qx736-cli: ") + line + QLatin1Char('\n')).toLocal8Bit().constData(),
               stderr);
    std::fflush(stderr);
}

// The viewer beside this program, as the packages install both; else the
// one on the PATH.
QString viewer() {
    // Found with the system's suffix for a program (.exe on Windows).
    const QString name = QStringLiteral("qx736-view");
    const QString beside =
        QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
    return !beside.isEmpty() ? beside : QStandardPaths::findExecutable(name);
}

// The viewer's exit statuses for --report.
constexpr int ViewerDataFileUnusable = 1;
constexpr int ViewerReportNotWritten = 4;

}  // namespace

int report(const Invocation& invocation) {
    const QString program = viewer();
    if (program.isEmpty()) {
        tell(messages::report::viewerMissing());
        return FileNotWritten;
    }
    QProcess view;
    view.setProgram(program);
    // Beside its data file unless named: Daten.txt gives Daten.pdf.
    // A data file named without a folder gives a report named so too.
    const QFileInfo data(invocation.dataFile);
    const QString beside = data.completeBaseName() + QStringLiteral(".pdf");
    QString pdf = invocation.reportOutput;
    if (pdf.isEmpty()) {
        pdf = data.path() == QLatin1String(".") ? beside : QDir(data.path()).filePath(beside);
    }
    // Nothing here writes the data file: not -o naming it, nor a link at
    // the report's name that leads to it.
    const QString target = QFileInfo(pdf).canonicalFilePath();
    if (!target.isEmpty() && target == data.canonicalFilePath()) {
        tell(messages::report::ontoDataFile(invocation.dataFile));
        return UsageError;
    }
    view.setArguments({QStringLiteral("--report"), pdf, QStringLiteral("--"), invocation.dataFile});
    view.setStandardOutputFile(QProcess::nullDevice());
    view.start();
    if (!view.waitForStarted(-1)) {
        tell(messages::report::viewerFailed(program, view.errorString()));
        return FileNotWritten;
    }
    view.waitForFinished(-1);
    // Its words are the viewer's, told as this program's.
    const QString said = QString::fromLocal8Bit(view.readAllStandardError());
    for (QString line : said.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("qx736-view: "))) {
            line.remove(0, 12);
        }
        tell(line);
    }
    if (view.exitStatus() != QProcess::NormalExit) {
        tell(messages::report::viewerFailed(program, view.errorString()));
        return FileNotWritten;
    }
    switch (view.exitCode()) {
        case 0:
            if (!invocation.quiet) {
                tell(messages::report::written(pdf));
            }
            return Done;
        case ViewerDataFileUnusable:
            return NotRead;
        default:
            return FileNotWritten;
    }
}

}  // namespace cli
