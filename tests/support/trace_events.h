#pragma once

// Reading a trace of the line (link/trace_line.h) back in a test.

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The trace's lines without their times, after checking that every line
// has one and that they never go back, but where the line is opened again,
// which starts the clock afresh. `times`, when given, gets each line's time.
inline QStringList traceEvents(const QByteArray& trace, QList<double>* times = nullptr) {
    static const QRegularExpression line(QStringLiteral("^ *([0-9]+\\.[0-9]{3}) (.+)$"));
    QStringList events;
    double last = 0;
    for (const QString& text : QString::fromUtf8(trace).split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch()) {
            return {QStringLiteral("no time: ") + text};
        }
        const double ms = m.captured(1).toDouble();
        const bool opening = m.captured(2).startsWith(QLatin1String("opened")) ||
                             m.captured(2).startsWith(QLatin1String("not opened"));
        if (ms < last && !opening) {
            return {QStringLiteral("time goes back: ") + text};
        }
        last = ms;
        if (times) {
            times->append(ms);
        }
        events << m.captured(2);
    }
    return events;
}
