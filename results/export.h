#pragma once

// A recording as a table a spreadsheet opens: one row per measurement, its
// time, the seconds since the first, the calibrated value of each channel
// and its raw count. Pure: the data, what the journal knows of the recording
// and the channels' set-up in, rows and then text out.

#include "channels.h"
#include "recording.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTimeZone>
#include <QVector>

#include <optional>

namespace results {

enum class Format {
    Csv,    // RFC 4180: "," between fields, "." in numbers, UTF-8, CR LF
    Excel,  // what a German spreadsheet opens with a double-click: ";", ",",
            // UTF-8 with a byte order mark, CR LF
};

struct Table {
    QStringList header;
    QList<QStringList> rows;
};

// columns[c][i]: the raw count of the file's column c in measurement i + 1,
// as the data file reader gives them. With a recording its ticked channels
// name the columns, in order, and `setup` (that logger's) names and
// calibrates them; without one the columns are K1, K2, … with their raw
// counts and the times stay empty. Times are shown in `zone`, with their
// offset from UTC.
Table exportTable(const QVector<QVector<quint8>>& columns, int measurements,
                  const std::optional<Recording>& recording, const channels::Setup& setup,
                  Format format, const QTimeZone& zone = QTimeZone::systemTimeZone());

// ISO 8601 in `zone` with milliseconds and the offset written out also where
// it is zero: "2027-03-28T03:00:00.000+02:00".
QString isoTime(const QDateTime& time, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The table as the file's bytes: every field that needs it quoted, each
// row ended by CR LF.
QByteArray exportText(const Table& table, Format format);

}  // namespace results
