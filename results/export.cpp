#include "export.h"

#include <cstdlib>

namespace results {

namespace {

// Milliseconds as seconds, exactly: "0", "0.1", "12.345".
QString secondsText(qint64 ms) {
    QString text = QString::number(ms / 1000);
    if (const qint64 rest = ms % 1000) {
        QString fraction = QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0'))) {
            fraction.chop(1);
        }
        text += QLatin1Char('.') + fraction;
    }
    return text;
}

QString decimal(QString number, Format format) {
    return format == Format::Excel ? number.replace(QLatin1Char('.'), QLatin1Char(',')) : number;
}

QChar separatorOf(Format format) {
    return format == Format::Excel ? QLatin1Char(';') : QLatin1Char(',');
}

}  // namespace

// Qt would write "Z" for a zero offset, which a reader of the table may take
// for a letter; milliseconds, as an interval may have them.
QString isoTime(const QDateTime& t, const QTimeZone& zone) {
    const QDateTime local = t.toTimeZone(zone);
    const int offset = local.offsetFromUtc();
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offset) / 60 % 60, 2, 10, QLatin1Char('0'));
}

Table exportTable(const QVector<QVector<quint8>>& columns, int measurements,
                  const std::optional<Recording>& recording, const channels::Setup& setup,
                  Format format, const QTimeZone& zone) {
    // Which channel each column of the file is. Without a read-out that
    // vouches for the file the columns are only numbered, and their counts
    // stay counts: another logger's calibration would be a guess.
    const bool known = recording && recording->channelCount() == columns.size();
    QVector<channels::Channel> shown;
    for (int c = 0, column = 0; c < channels::ChannelCount && column < columns.size(); ++c) {
        if (!known) {
            shown << channels::defaultChannel(column + 1);
            ++column;
        } else if (recording->channels[static_cast<std::size_t>(c)]) {
            shown << setup.channels[static_cast<std::size_t>(c)];
            ++column;
        }
    }

    Table t;
    t.header << QStringLiteral("Messung") << QStringLiteral("Zeit") << QStringLiteral("Sekunden");
    for (const channels::Channel& c : shown) {
        t.header << channels::columnTitle(c);
    }
    for (const channels::Channel& c : shown) {
        t.header << c.name + QStringLiteral(" roh");
    }
    for (int m = 1; m <= measurements; ++m) {
        QStringList row;
        row << QString::number(m);
        const QDateTime at = known ? recording->timeOf(m) : QDateTime();
        row << (at.isValid() ? isoTime(at, zone) : QString());
        row << (known && recording->interval
                    ? decimal(secondsText(qint64(m - 1) * *recording->interval), format)
                    : QString());
        for (int c = 0; c < shown.size(); ++c) {
            row << decimal(channels::valueText(shown[c], columns[c].value(m - 1)), format);
        }
        for (int c = 0; c < shown.size(); ++c) {
            row << QString::number(columns[c].value(m - 1));
        }
        t.rows << row;
    }
    return t;
}

QByteArray exportText(const Table& table, Format format) {
    const QChar separator = separatorOf(format);
    const auto field = [separator](const QString& text) {
        if (!text.contains(separator) && !text.contains(QLatin1Char('"')) &&
            !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) {
            return text;
        }
        QString quoted = text;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    };
    const auto line = [&field, separator](const QStringList& fields) {
        QStringList out;
        for (const QString& f : fields) {
            out << field(f);
        }
        return out.join(separator) + QStringLiteral("\r\n");
    };
    QString text = line(table.header);
    for (const QStringList& row : table.rows) {
        text += line(row);
    }
    // The byte order mark is what tells a spreadsheet on Windows that the
    // file is UTF-8 and not its own code page: "°C" would come out as "Â°C".
    return (format == Format::Excel ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
}

}  // namespace results
