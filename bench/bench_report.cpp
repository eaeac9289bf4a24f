/*
 * Turns finished measurements into Markdown and keeps them in a results file. Rows pass through
 * table() into block(), and writeResults() puts that text between a pair of markers named after
 * the calling program. Nothing is held between calls, so callers may use each function alone.
 */
#include "bench_report.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

namespace report {

// Format 'f' never switches to an exponent: fixed(0.856, 2) gives "0.86".
QString fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

long peakResidentKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in KiB already, so no conversion is needed.
    return u.ru_maxrss;
}

QString machineLine(const QStringList& libraries) {
    QString cpu = QStringLiteral("unknown processor");
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        // The first match is enough, as the file repeats the entry for each logical processor;
        // without one the fallback text stays.
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                cpu = QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
        }
    }
    QStringList parts{cpu,
                      QStringLiteral("%1 logical processors").arg(sysconf(_SC_NPROCESSORS_ONLN)),
                      QSysInfo::kernelType() + ' ' + QSysInfo::kernelVersion(),
                      "Qt " + QString::fromLatin1(qVersion())};
    parts << libraries << QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    return parts.join(QStringLiteral(", "));
}

QString table(const QList<Row>& rows, bool judged) {
    QString out;
    QTextStream s(&out);
    s << "| Figure | Measured | Target | Met |\n|---|---|---|---|\n";
    for (const Row& r : rows) {
        s << "| " << r.figure << " | " << r.measured << " | " << r.target << " | "
          << (judged ? (r.met ? "yes" : "**no**") : "not judged (--quick)") << " |\n";
    }
    s.flush();
    return out;
}

QString block(const QString& machine, const QString& figures) {
    return "Run on " + machine + ".\n\n" + figures;
}

bool writeResults(const QString& path, const QString& name, const QString& heading,
                  const QString& block) {
    const QString begin = "<!-- " + name + ":begin -->";
    const QString end = "<!-- " + name + ":end -->";
    QString text;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(in.readAll());
    }
    // The end marker follows the block directly, so the block must end with a newline, as table()
    // makes it.
    const QString marked = begin + "\n" + block + end;
    const int b = text.indexOf(begin);
    const int e = text.indexOf(end);
    if (b >= 0 && e > b) {
        // The length covers both markers: begin at 10 and an 18-character end marker at 50 replace
        // 58 characters.
        text.replace(b, e + end.size() - b, marked);
    } else {
        // Appended, never in place of what is there: a file without these
        // markers may hold the other program's figures.
        text += (text.isEmpty() ? "# " : "\n# ") + heading + "\n\n" + marked + "\n";
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // Writes are buffered, so a full disk may show only at the flush.
    return out.write(text.toUtf8()) >= 0 && out.flush();
}

}  // namespace report
