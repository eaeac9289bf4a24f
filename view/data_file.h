#pragma once

// The data file a read-out writes, read back: one line per measurement, the
// measurement's number and then up to four samples 0..255, separated by TABs.
// The reader is lenient where people edit such files (LF instead of CR LF, no
// line end after the last line, blanks instead of a TAB) and strict about
// what would make the picture lie.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVector>

namespace datafile {

constexpr int MaxColumns = 4;
// The logger's measurement count is a 16-bit field.
constexpr int MaxMeasurements = 65535;
// A line of the read-out is at most 28 bytes; this leaves room for edits.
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

// Reads a file line by line, so that a huge file is not read whole: feed
// lines until add() says the reading is over, then take the result.
class Reader {
  public:
    // One line without its line feed; a carriage return before it is dropped.
    // Returns false once the reading is over: a bad line, or one too many.
    bool add(QByteArrayView line);
    Result result() const { return result_; }

  private:
    bool fail(const QString& problem);

    Result result_;
    int line_ = 0;
    int width_ = -1;
};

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
