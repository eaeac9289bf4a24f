// The data file reader under libFuzzer. Any bytes, read whole and read in
// small pieces, give one and the same result, and that result agrees with
// the text's lines as a simpler, separate cutting sees them: as many
// measurements as good lines, numbered 1, 2, 3 ..., each line's fields as
// its samples, and a line over the limit refused as too long wherever it is.
// A disagreement aborts, and libFuzzer keeps the input that caused it.

#include "data_file.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

#define CHECK(condition)                                            \
    do {                                                            \
        if (!(condition)) {                                         \
            std::fprintf(stderr, "check failed: %s\n", #condition); \
            std::abort();                                           \
        }                                                           \
    } while (false)

// Hands out its bytes at most `piece` at a time, as a slow device would.
class Pieces : public QIODevice {
  public:
    Pieces(QByteArrayView bytes, qint64 piece) : bytes_(bytes), piece_(piece) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min({maxSize, piece_, qint64(bytes_.size() - at_)});
        std::copy_n(bytes_.data() + at_, n, data);
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArrayView bytes_;
    qint64 piece_;
    qsizetype at_ = 0;
};

bool same(const datafile::Result& a, const datafile::Result& b) {
    return a.badLine == b.badLine && a.problem == b.problem &&
           a.recording.measurements == b.recording.measurements &&
           a.recording.columns == b.recording.columns;
}

// The lines as the reader is meant to see them, cut by other means: without
// a byte order mark at the start, a run of CRs before an LF or at the end as
// one line end, any other CR as a line end of its own.
QList<QByteArray> lines(QByteArrayView text) {
    QString t = QString::fromLatin1(text.data(), text.size());
    if (t.startsWith(QLatin1String("\xEF\xBB\xBF"))) {
        t.remove(0, 3);
    }
    static const QRegularExpression crsBeforeLf(QStringLiteral("\r+\n"));
    static const QRegularExpression crsAtEnd(QStringLiteral("\\r+\\z"));
    t.replace(crsBeforeLf, QStringLiteral("\n"));
    t.replace(crsAtEnd, QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QList<QByteArray> out;
    for (const QString& line : t.split(QLatin1Char('\n'))) {
        out << line.toLatin1();
    }
    if (out.last().isEmpty()) {
        out.removeLast();  // nothing after the last line end, or an empty text
    }
    return out;
}

bool hasControl(const QByteArray& bytes) {
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 || u == 0x7f) && u != '\t') {
            return true;
        }
    }
    return false;
}

void agreesWithLines(QByteArrayView text, const datafile::Result& r) {
    const QList<QByteArray> cut = lines(text);
    const datafile::Recording& rec = r.recording;
    const int good = r.ok() ? int(cut.size()) : r.badLine - 1;
    CHECK(rec.measurements == good);
    CHECK(good <= int(cut.size()));
    CHECK(rec.columns.size() <= datafile::MaxColumns);
    for (const QVector<quint8>& column : rec.columns) {
        CHECK(column.size() == good);
    }
    for (int i = 0; i < good; ++i) {
        const QList<QByteArray> fields = cut[i].simplified().split(' ');
        CHECK(cut[i].size() <= datafile::MaxLineBytes);
        CHECK(fields.value(0).toInt() == i + 1);
        CHECK(fields.size() - 1 == rec.columns.size());
        for (int c = 0; c < rec.columns.size(); ++c) {
            CHECK(fields[c + 1].toInt() == rec.columns[c][i]);
        }
    }
    if (r.ok()) {
        return;
    }
    CHECK(r.badLine <= int(cut.size()));
    const QByteArray& bad = cut[r.badLine - 1];
    const bool tooLong = r.problem.startsWith(QStringLiteral("länger als"));
    CHECK(!tooLong || bad.size() > datafile::MaxLineBytes);
    if (r.badLine <= datafile::MaxMeasurements && bad.size() > datafile::MaxLineBytes &&
        !hasControl(bad.left(datafile::MaxLineBytes + 1))) {
        CHECK(tooLong);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const datafile::Result whole = datafile::parse(text);
    for (const qint64 piece : {1, 3}) {
        Pieces device(text, piece);
        CHECK(same(datafile::read(device), whole));
    }
    agreesWithLines(text, whole);
    return 0;
}
