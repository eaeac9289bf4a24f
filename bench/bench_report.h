#pragma once

// What both benchmark programs report, in the same form: the machine they ran
// on, a table of figures against their targets, and that table kept between
// a program's own markers in the results file. Only QtCore, so that the
// viewer's benchmark stays apart from the console.

#include <QList>
#include <QString>
#include <QStringList>

namespace report {

struct Row {
    QString figure;
    QString measured;
    QString target;
    bool met;
};

QString fixed(double v, int decimals);

// The process's own high-water mark so far.
long peakResidentKiB();

// Processor, logical processors, kernel, Qt, then what is given in
// libraries (each such as "QCustomPlot 2.1.0"), then the time in UTC.
QString machineLine(const QStringList& libraries = {});

// A Markdown table; unjudged rows say so instead of yes or no.
QString table(const QList<Row>& rows, bool judged);

// "Run on <machine>." and the figures below it, as the results file holds them.
QString block(const QString& machine, const QString& figures);

// Replaces what stands between <!-- name:begin --> and <!-- name:end --> and
// keeps the rest of the file, the written analysis and the other program's
// figures among it. Without the markers the block is added at the end under
// the heading.
bool writeResults(const QString& path, const QString& name, const QString& heading,
                  const QString& block);

}  // namespace report
