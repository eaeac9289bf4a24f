#pragma once

// RFC 4180 read back, strictly, as a spreadsheet would read what the export
// writes: fields between separators, a quoted field with "" for a quote and
// separators and line ends inside, each record ended by CR LF. A bare LF,
// a quote inside an unquoted field or text after a closing quote is an
// error, so that a table the export writes wrongly does not read back right.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct CsvRead {
    QList<QStringList> records;
    QString error;  // empty when the whole text is well formed
};

inline CsvRead readCsv(const QString& text, QChar separator) {
    CsvRead out;
    QStringList record;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto fail = [&out, &i](const char* why) {
        out.error = QStringLiteral("%1 at %2").arg(QLatin1String(why)).arg(i);
        return out;
    };
    if (n == 0) {
        return out;
    }
    for (;;) {
        // One field.
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= n) {
                    return fail("unterminated quote");
                }
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < n && text[i] != separator && text[i] != QLatin1Char('\r') &&
                   text[i] != QLatin1Char('\n')) {
                if (text[i] == QLatin1Char('"')) {
                    return fail("quote in an unquoted field");
                }
                field += text[i++];
            }
        }
        record << field;
        field.clear();
        if (i < n && text[i] == separator) {
            ++i;
            continue;
        }
        if (i + 1 < n && text[i] == QLatin1Char('\r') && text[i + 1] == QLatin1Char('\n')) {
            i += 2;
            out.records << record;
            record.clear();
            if (i == n) {
                return out;
            }
            continue;
        }
        if (i == n) {
            return fail("last record without CR LF");
        }
        return fail("neither a separator nor CR LF after a field");
    }
}
