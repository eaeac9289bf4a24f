/*
 * Turns the journal into one German status line and keeps a label showing it up to date. Each
 * refresh() reads the journal, lets lastHeard() pick the device and instance of the last usable
 * entry, has knowledgeFrom() reduce the entries to what is known of that logger, and passes this
 * to text(), which words it by state. The helpers word the pieces and leave out what is not known.
 * A changed line goes out through changed(), by which attachTo() shows or hides the status bar.
 */
#include "logger_status.h"

#include <QLocale>
#include <QMainWindow>
#include <QStatusBar>
#include <QStringList>

#include <algorithm>

namespace loggerstatus {

namespace {

QString clock(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// "0:07", "12:30", "1:02:03".
QString duration(qint64 seconds) {
    // 3723 s gives h 1, m 62 % 60 = 2 and s 3; below an hour the minutes lead and stay unpadded.
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3")
                       .arg(h)
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(s, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString measurements(int n) {
    return n == 1 ? QStringLiteral("1 Messung") : QStringLiteral("%1 Messungen").arg(n);
}

// A number as the operator typed it, in the operator's German: "100,5".
QString asked(double value) {
    // Without the option below, 20000 would come out with a group point, as 20.000.
    QLocale german(QLocale::German, QLocale::Germany);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(value, 'g', QLocale::FloatingPointShortest);
}

// " (statt 20000)" where the transfer corrected what the operator asked.
QString instead(const std::optional<double>& wanted) {
    return wanted ? QStringLiteral(" (statt %1)").arg(asked(*wanted)) : QString();
}

// "100 Messungen, K1 und K3, alle 100 ms", as much of it as is known; with
// corrections, what the operator had asked for beside what was corrected.
QString setUp(const journal::Knowledge& k, bool corrections = false) {
    QStringList parts;
    if (k.count) {
        parts << measurements(*k.count) + (corrections ? instead(k.askedCount) : QString());
    }
    QStringList channels;
    for (const QString& c : k.channels.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        channels << QStringLiteral("K") + c;
    }
    if (!channels.isEmpty()) {
        // The last channel is taken off first, so the test below asks whether others remain:
        // "1,2,3" gives "K1, K2 und K3", "2" gives "K2".
        const QString last = channels.takeLast();
        parts << (channels.isEmpty()
                      ? last
                      : channels.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last);
    }
    if (k.interval) {
        parts << QStringLiteral("alle %1 ms").arg(*k.interval) +
                     (corrections ? instead(k.askedInterval) : QString());
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

QString text(const journal::Knowledge& k, const QDateTime& now) {
    using journal::State;
    const QString values = setUp(k);
    switch (k.state) {
        case State::Unknown:
            break;
        case State::Configured:
            // Said once, after the transfer: later lines tell what the
            // logger does with what it got.
            return QStringLiteral("Logger eingerichtet: %1. Er wartet auf „Starten“.")
                .arg(setUp(k, true));
        case State::Recording: {
            // The countdown needs an end, a count and an interval, and an interval of 0 would
            // divide by zero below. Short of these, only the start is told.
            if (!k.ends.isValid() || !k.count || !k.interval || *k.interval <= 0) {
                return QStringLiteral("Logger zeichnet auf, seit %1.").arg(clock(k.started));
            }
            // A clock that stands before the start counts as 0 ms, and the next line stops at the
            // full count. With an interval of 100 ms, 2550 ms give 25 measurements.
            const qint64 elapsedMs = std::max<qint64>(0, k.started.msecsTo(now));
            const int taken = static_cast<int>(std::min<qint64>(*k.count, elapsedMs / *k.interval));
            // Rounded up: 7450 ms left show as 0:08, and 0:00 appears only once the end is
            // reached.
            const qint64 leftSecs = (std::max<qint64>(0, now.msecsTo(k.ends)) + 999) / 1000;
            return QStringLiteral("Logger zeichnet auf: %1 von %2, noch %3 (fertig um %4).")
                .arg(taken)
                .arg(measurements(*k.count))
                .arg(duration(leftSecs), clock(k.ends));
        }
        case State::Complete:
            return (k.ends.isValid()
                        ? QStringLiteral("Aufzeichnung fertig um %1").arg(clock(k.ends))
                        : QStringLiteral("Aufzeichnung fertig")) +
                   (values.isEmpty() ? QString() : QStringLiteral(": ") + values) +
                   QStringLiteral(". Noch nicht ausgelesen.");
        case State::Read: {
            // A copy, so that the count of the read-out can replace the one set up; where it is
            // not known, the set-up's count stays.
            journal::Knowledge read = k;
            read.count = k.measurements ? k.measurements : k.count;
            const QString where = k.file.isEmpty() ? QStringLiteral("auf die Standardausgabe")
                                                   : QStringLiteral("in „%1“").arg(k.file);
            // One arg() call fills all three places, so a "%1" in a file name is not taken for a
            // place to fill.
            return QStringLiteral("Ausgelesen um %1: %2, %3.")
                .arg(clock(k.read), setUp(read), where);
        }
    }
    return QString();
}

Heard lastHeard(const QList<journal::Entry>& entries) {
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (it->event != journal::Event::Damaged && !it->device.isEmpty()) {
            return {it->device, it->instance};
        }
    }
    return {};
}

}  // namespace loggerstatus

LoggerStatus::LoggerStatus(QWidget* parent, const QString& journalFolder)
    : QLabel(parent), journal_(journalFolder) {
    setObjectName(QStringLiteral("loggerStatus"));
    setTextFormat(Qt::PlainText);  // it names a file
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    timer_.setInterval(RefreshMs);
    connect(&timer_, &QTimer::timeout, this, &LoggerStatus::refresh);
    timer_.start();
    refresh();
}

void LoggerStatus::refresh() {
    // A journal that cannot be read says nothing here: the viewer's work is
    // the file, and the console and qx736-cli report the journal's troubles.
    const journal::Journal::Contents contents = journal_.read();
    // One moment serves both calls below, so that the state and its countdown agree.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const loggerstatus::Heard heard = loggerstatus::lastHeard(contents.entries);
    const QString said =
        heard.device.isEmpty()
            ? QString()
            : loggerstatus::text(
                  journal::knowledgeFrom(contents.entries, heard.device, now, heard.instance), now);
    if (said != text()) {
        setText(said);
        emit changed(said);
    }
}

LoggerStatus* LoggerStatus::attachTo(QMainWindow* window) {
    auto* status = new LoggerStatus(window);
    QStatusBar* bar = window->statusBar();
    bar->setSizeGripEnabled(false);
    bar->addWidget(status, 1);
    // The constructor has already refreshed, before anything could be connected to changed(), so
    // the first visibility is set here.
    bar->setVisible(!status->text().isEmpty());
    connect(status, &LoggerStatus::changed, bar,
            [bar](const QString& said) { bar->setVisible(!said.isEmpty()); });
    return status;
}
