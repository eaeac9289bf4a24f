#pragma once

// The data file a read-out writes, read back: one line per measurement, the
// measurement's number and then up to four samples 0..255, separated by TABs.
// The reader is lenient where people edit such files (LF or a CR alone
// instead of CR LF, no line end after the last line, blanks instead of a TAB,
// a byte order mark) and strict about what would make the picture lie.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVector>

class QIODevice;

namespace datafile {

constexpr int MaxColumns = 4;
// The logger's measurement count is a 16-bit field.
constexpr int MaxMeasurements = 65535;
// A line of the read-out is at most 28 bytes; this leaves room for edits.
// Counted without the line end, and in the first line without a byte order
// mark.
constexpr int MaxLineBytes = 1024;

struct Recording {
    int measurements = 0;
    // columns[c][i]: the sample of column c in measurement i + 1.
    QVector<QVector<quint8>> columns;
};

struct Result {
    Recording recording;  // what the lines before the bad one held
    int badLine = 0;      // 1-based; 0 when every line was good
    QString problem;      // what is wrong with the bad line

    bool ok() const { return badLine == 0; }
};

// Reads from where `device` stands up to its end or its first bad line,
// whichever comes first, so that a huge file or one without line ends is read
// no further than that. The window reads its file through this and parse()
// reads a text through it, so that what a test reads is what the window
// reads. A read that fails ends the reading as the end would: the caller
// asks the device whether it failed.
Result read(QIODevice& device);

// The whole text of a file.
Result parse(QByteArrayView text);

}  // namespace datafile

namespace datafile {

struct Figures {
    int min = 0;
    int max = 0;
    double mean = 0;
};

// The lowest, highest and mean sample of a column (zeros for no samples).
Figures figures(const QVector<quint8>& column);

}  // namespace datafile
