#include "data_file.h"

#include "texts.h"

#include <algorithm>

namespace datafile {

namespace {

bool isBlank(char c) {
    // A stray carriage return inside a line is taken as a blank, like a TAB.
    return c == ' ' || c == '\t' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isText(unsigned char c) {
    return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\r';
}
// A byte no text holds: NUL and the other control bytes but TAB and CR.
bool isControl(unsigned char c) {
    return (c < 0x20 || c == 0x7f) && c != '\t' && c != '\r';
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

}  // namespace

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
    // An editor may have put a byte order mark before the first line.
    if (line_ == 1 && line.startsWith("\xEF\xBB\xBF")) {
        line = line.sliced(3);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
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

Result parse(QByteArrayView text) {
    Reader reader;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) {
            end = text.size();
        }
        if (!reader.add(text.sliced(at, end - at))) {
            break;
        }
        at = end + 1;
    }
    return reader.result();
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
