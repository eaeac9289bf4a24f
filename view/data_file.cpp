#include "data_file.h"

#include "texts.h"

#include <QBuffer>

#include <algorithm>

namespace datafile {

namespace {

// Between the fields of a line. No CR: every CR is part of a line end.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isText(unsigned char c) {
    return (c >= 0x20 && c < 0x7f) || c == '\t';
}
// A byte no text holds: NUL and the other control bytes but TAB.
bool isControl(unsigned char c) {
    return (c < 0x20 || c == 0x7f) && c != '\t';
}

// A number as the read-out writes it: an optional "-", then digits. Values
// beyond what any field can hold are capped, they are out of range anyway.
bool number(QByteArrayView field, long* value) {
    qsizetype at = field.startsWith('-') ? 1 : 0;
    if (at == field.size()) {
        return false;
    }
    long v = 0;
    for (; at < field.size(); ++at) {
        if (!isDigit(field[at])) {
            return false;
        }
        v = std::min(v * 10 + (field[at] - '0'), 10000000L);
    }
    *value = field.startsWith('-') ? -v : v;
    return true;
}

QVector<QByteArrayView> fields(QByteArrayView line) {
    QVector<QByteArrayView> out;
    qsizetype at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        const qsizetype start = at;
        while (at < line.size() && !isBlank(line[at])) {
            ++at;
        }
        if (at > start) {
            out << line.sliced(start, at - start);
        }
    }
    return out;
}

QString fieldText(QByteArrayView field) {
    return QString::fromLatin1(field.data(), field.size());
}

// The lines one by one, each without its line end: add() until it says the
// reading is over, then take the result.
class Reader {
  public:
    // Returns false once the reading is over: a bad line, or one too many.
    bool add(QByteArrayView line);
    Result result() const { return result_; }

  private:
    bool fail(const QString& problem);

    Result result_;
    int line_ = 0;
    int width_ = -1;
};

bool Reader::fail(const QString& problem) {
    result_.badLine = line_;
    result_.problem = problem;
    return false;
}

bool Reader::add(QByteArrayView line) {
    if (!result_.ok()) {
        return false;
    }
    ++line_;
    if (line_ > MaxMeasurements) {
        return fail(texts::problem::tooManyLines(MaxMeasurements));
    }
    // Binary content is told as such before anything else: a run of NUL
    // bytes is no over-long line, and stray bytes are no typing error.
    for (const char c : line) {
        if (isControl(static_cast<unsigned char>(c))) {
            return fail(texts::problem::binary(static_cast<unsigned char>(c)));
        }
    }
    if (line.size() > MaxLineBytes) {
        return fail(texts::problem::tooLong(MaxLineBytes));
    }
    // The first byte that has no place in a read-out says what the line is.
    for (const char c : line) {
        if (isDigit(c) || isBlank(c) || c == '-') {
            continue;
        }
        if (isLetter(c)) {
            return fail(texts::problem::letters());
        }
        if (!isText(static_cast<unsigned char>(c))) {
            return fail(texts::problem::binary(static_cast<unsigned char>(c)));
        }
        return fail(texts::problem::character(c));
    }

    const QVector<QByteArrayView> f = fields(line);
    if (f.isEmpty()) {
        return fail(texts::problem::empty());
    }
    long value = 0;
    if (!number(f[0], &value)) {
        return fail(texts::problem::character('-'));
    }
    if (value != line_) {
        return fail(texts::problem::numbering(fieldText(f[0]), line_));
    }
    const int columns = int(f.size()) - 1;
    if (columns > MaxColumns) {
        return fail(texts::problem::tooManyColumns(columns, MaxColumns));
    }
    if (width_ >= 0 && columns != width_) {
        return fail(texts::problem::otherWidth(columns, width_));
    }
    quint8 samples[MaxColumns] = {};
    for (int c = 0; c < columns; ++c) {
        if (!number(f[c + 1], &value)) {
            return fail(texts::problem::character('-'));
        }
        if (value < 0 || value > 255) {
            return fail(texts::problem::valueOutOfRange(fieldText(f[c + 1])));
        }
        samples[c] = quint8(value);
    }

    if (width_ < 0) {
        width_ = columns;
        result_.recording.columns.resize(columns);
    }
    for (int c = 0; c < columns; ++c) {
        result_.recording.columns[c].append(samples[c]);
    }
    result_.recording.measurements = line_;
    return true;
}

// Cuts bytes, in pieces of any size, into the reader's lines.
//
// A line ends at LF, at CR LF, and at a CR alone: files from old Mac editors
// end their lines so and are good read-outs otherwise, so they are read, not
// refused; a CR taken for anything else would join such a file into one
// line, its numbers into columns. A run of CRs before an LF or
// the end of the file is a single line end, since CR CR LF is what a CR LF
// file becomes when an editor converts its line ends once more; elsewhere
// every CR ends a line, so two of them leave an empty line.
//
// A byte order mark an editor put at the start is no part of the first line,
// not even of its length. A line is kept only up to one byte over the limit:
// that much already says it is too long, and a file without line ends is not
// held in memory whole.
class LineSplitter {
  public:
    explicit LineSplitter(Reader& reader) : reader_(reader) {}

    // Returns false once the reading is over.
    bool feed(QByteArrayView bytes) {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const char c = bytes[at];
            if (c == '\r') {
                ++carriageReturns_;
                ++at;
                continue;
            }
            if (c == '\n') {
                carriageReturns_ = 0;
                ++at;
                if (!endLine()) {
                    return false;
                }
                continue;
            }
            if (carriageReturns_ > 0) {
                const bool emptyLineAfter = carriageReturns_ > 1;
                carriageReturns_ = 0;
                if (!endLine() || (emptyLineAfter && !endLine())) {
                    return false;
                }
            }
            // The bytes up to the next line end, as far as the line has room.
            qsizetype end = at;
            while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
                ++end;
            }
            const qsizetype taken = std::min(end - at, MaxLineBytes + 1 - line_.size());
            line_.append(bytes.sliced(at, taken));
            at += taken;
            if (atStart_ && line_.size() >= ByteOrderMark.size()) {
                atStart_ = false;
                if (line_.startsWith(ByteOrderMark)) {
                    line_.remove(0, ByteOrderMark.size());
                }
            }
            if (line_.size() > MaxLineBytes) {
                endLine();  // refused as too long, whatever follows
                return false;
            }
        }
        return true;
    }

    // The end of the bytes: a last line without a line end is a line too.
    void finish() {
        if (carriageReturns_ > 0 || !line_.isEmpty()) {
            endLine();
        }
    }

  private:
    bool endLine() {
        atStart_ = false;
        const bool more = reader_.add(line_);
        line_.truncate(0);  // keeps its room for the next line
        return more;
    }

    static constexpr QByteArrayView ByteOrderMark{"\xEF\xBB\xBF"};

    Reader& reader_;
    QByteArray line_;
    qint64 carriageReturns_ = 0;  // CRs since the line's last byte
    bool atStart_ = true;         // where a byte order mark may stand
};

}  // namespace

Result read(QIODevice& device) {
    Reader reader;
    LineSplitter lines(reader);
    char block[16384];
    for (;;) {
        const qint64 count = device.read(block, sizeof block);
        if (count <= 0) {
            break;
        }
        if (!lines.feed(QByteArrayView(block, count))) {
            return reader.result();
        }
    }
    lines.finish();
    return reader.result();
}

Result parse(QByteArrayView text) {
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(text.data(), text.size()));
    buffer.open(QIODevice::ReadOnly);
    return read(buffer);
}

}  // namespace datafile

namespace datafile {

Figures figures(const QVector<quint8>& column) {
    if (column.isEmpty()) {
        return {};
    }
    Figures f{255, 0, 0};
    qint64 sum = 0;
    for (const quint8 v : column) {
        f.min = std::min<int>(f.min, v);
        f.max = std::max<int>(f.max, v);
        sum += v;
    }
    f.mean = double(sum) / double(column.size());
    return f;
}

}  // namespace datafile
