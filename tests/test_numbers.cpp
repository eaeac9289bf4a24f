/*
 * Checks the conversions between text and numbers in both directions: reading a number from the
 * start of a text, and writing one with a sign column or in a locale's plain form. Qt Test calls
 * the private slots as tests, and a slot whose name ends in _data fills the table that its
 * namesake then runs through once per row, fetching the columns by name. The locale test and the
 * generated-text test have no table and build their input themselves.
 */
#include "numbers.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <charconv>
#include <cmath>
#include <limits>

using numbers::parseLeadingNumber;

namespace {

// Expected where a value exceeds the range of a double, which ends near 1.8E308.
const double Inf = std::numeric_limits<double>::infinity();

}  // namespace

class TestNumbers : public QObject {
    Q_OBJECT

  private slots:
    // The rows fix these rules: blanks, tabs and line feeds are skipped wherever they stand,
    // reading stops at the first character that cannot continue the number, and a text without a
    // usable number gives 0 rather than an error.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("whole") << "100" << 100.0;
        QTest::newRow("sign-column text") << " 100" << 100.0;
        QTest::newRow("blanks inside the digits") << "1 0 0" << 100.0;
        QTest::newRow("tab and line feed inside") << "\t1\n2" << 12.0;
        QTest::newRow("blank between sign and digits") << "- 3" << -3.0;
        QTest::newRow("carriage return ends it") << "1\r2" << 1.0;
        QTest::newRow("plus sign") << "+7" << 7.0;
        QTest::newRow("sign alone") << "-" << 0.0;
        QTest::newRow("two signs") << "+-5" << 0.0;
        QTest::newRow("fraction") << "100.5" << 100.5;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("trailing point") << "5." << 5.0;
        QTest::newRow("point alone") << "." << 0.0;
        QTest::newRow("second point ends it") << "1.2.3" << 1.2;
        QTest::newRow("decimal comma is not a point") << "100,7" << 100.0;
        QTest::newRow("exponent E") << "1E3" << 1000.0;
        QTest::newRow("exponent e lower case") << "2.5e2" << 250.0;
        QTest::newRow("exponent D") << "1D3" << 1000.0;
        QTest::newRow("exponent d negative") << "15d-1" << 1.5;
        QTest::newRow("exponent with plus") << "1E+2" << 100.0;
        // An exponent counts only once it has a digit; otherwise the letter and its sign are
        // dropped and the digits before them stand, so 5E- is 5.
        QTest::newRow("exponent without digits") << "5E" << 5.0;
        QTest::newRow("exponent sign without digits") << "5E-" << 5.0;
        QTest::newRow("exponent then junk") << "5Ex" << 5.0;
        QTest::newRow("blank inside exponent") << "1E 2" << 100.0;
        QTest::newRow("hex") << "&HFF" << 255.0;
        QTest::newRow("hex lower case") << "&hff" << 255.0;
        QTest::newRow("hex stops at non-digit") << "&H1G" << 1.0;
        QTest::newRow("hex without digits") << "&H" << 0.0;
        QTest::newRow("octal") << "&O17" << 15.0;
        QTest::newRow("octal lower case") << "&o17" << 15.0;
        // 8 is no octal digit, so only the 7 is read.
        QTest::newRow("octal stops at 8") << "&O78" << 7.0;
        QTest::newRow("octal without digits") << "&O" << 0.0;
        QTest::newRow("ampersand alone") << "&" << 0.0;
        QTest::newRow("ampersand and other letter") << "&X1" << 0.0;
        QTest::newRow("trailing junk") << "12abc" << 12.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("only blanks") << "   " << 0.0;
        // U+0663 is a digit to Unicode, so a test such as QChar::isDigit would accept it; only
        // ASCII digits may count here.
        QTest::newRow("non-ASCII digit ends it") << QStringLiteral("1\u0663") << 1.0;
        QTest::newRow("leading zeros") << "007" << 7.0;
        QTest::newRow("too large") << "1E400" << Inf;
        QTest::newRow("too large negative") << "-1E400" << -Inf;
        QTest::newRow("too small") << "1E-400" << 0.0;
        // The exponent itself does not fit in 64 bits, so reading it into an integer must not wrap
        // round to a small or negative value.
        QTest::newRow("huge exponent digits") << "1E99999999999999999999" << Inf;
        QTest::newRow("many digits") << QString(400, u'9') << Inf;
        // The mantissa decides: zero stays zero and must not become infinity or NaN through the
        // scaling.
        QTest::newRow("zero with huge exponent") << "0E999" << 0.0;
    }
    // QCOMPARE allows doubles a relative difference of about 1E-12, so an expected 0 is met only
    // by a zero, of either sign.
    void parse() {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(parseLeadingNumber(text), expected);
    }

    // The point is the decimal point whatever the user's locale.
    void parseIgnoresLocale() {
        // A default-constructed QLocale takes the current default. It is put back before QCOMPARE,
        // which returns from the function on failure and would otherwise leave the German default
        // to the tests that follow.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const double got = parseLeadingNumber(u"100.7");
        QLocale::setDefault(saved);
        QCOMPARE(got, 100.7);
    }

    // Generated texts: never a crash, and plain decimal texts agree with a
    // straightforward conversion.
    void parseGenerated() {
        // The fixed seed yields the same texts on every run, so a failure can be repeated.
        QRandomGenerator random(736);
        const QString alphabet = QStringLiteral("0123456789+-.eEdDhHoO& \t\nx,");
        for (int i = 0; i < 20000; ++i) {
            QString text;
            // The bound is exclusive: lengths run from 0 to 11, the empty text included.
            const int length = int(random.bounded(12));
            for (int j = 0; j < length; ++j) {
                text += alphabet[int(random.bounded(alphabet.size()))];
            }
            const double got = parseLeadingNumber(text);
            QVERIFY2(!std::isnan(got), qPrintable(text));

            // A plain decimal: optional minus, digits, optional point and digits.
            const QString plain = QStringLiteral("%1%2.%3")
                                      .arg(random.bounded(2) ? "-" : "")
                                      .arg(random.bounded(1000000))
                                      .arg(random.bounded(1000));
            // std::from_chars ignores the locale and accepts a leading minus but no plus or
            // blanks, which is why the plain texts have neither. The fraction is not padded: 12
            // and 5 give 12.5, not 12.005.
            const QByteArray bytes = plain.toLatin1();
            double reference = 0;
            std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), reference);
            QCOMPARE(parseLeadingNumber(plain), reference);
        }
    }

    void signColumn_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("positive") << 7.0 << " 7";
        QTest::newRow("negative") << -3.0 << "-3";
        QTest::newRow("zero") << 0.0 << " 0";
        // Negative zero carries a sign bit but must still get the blank, not a minus.
        QTest::newRow("negative zero") << -0.0 << " 0";
        QTest::newRow("no grouping") << 60000.0 << " 60000";
        QTest::newRow("fraction") << 2.5 << " 2.5";
        QTest::newRow("fraction below one") << 0.25 << " 0.25";
        QTest::newRow("negative fraction") << -0.5 << "-0.5";
        QTest::newRow("15 significant digits") << 100.7 << " 100.7";
        QTest::newRow("field maximum plus channels") << 65539.0 << " 65539";
        // Fifteen significant digits are kept, and the zero before the point is not one of them.
        QTest::newRow("a third") << 1.0 / 3 << " 0.333333333333333";
    }
    void signColumn() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(numbers::signColumn(value), expected);
    }

    void appendSignColumn_data() {
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("zero") << 0LL << QByteArray(" 0");
        QTest::newRow("byte") << 255LL << QByteArray(" 255");
        QTest::newRow("negative") << -1LL << QByteArray("-1");
        QTest::newRow("large") << 65535LL << QByteArray(" 65535");
    }
    // The x already in the string shows that the text is appended and not assigned. Cut off again,
    // the rest must equal what signColumn gives for the same value, so the two cannot drift apart.
    void appendSignColumn() {
        QFETCH(qlonglong, value);
        QFETCH(QByteArray, expected);
        std::string out = "x";
        numbers::appendSignColumn(out, value);
        QCOMPARE(QByteArray::fromStdString(out), "x" + expected);
        QCOMPARE(QString::fromStdString(out.substr(1)), numbers::signColumn(double(value)));
    }

    // Unlike the sign column, a positive number gets no leading blank. The locale chooses the
    // decimal mark only: its usual grouping, 15,000 or 65.535, must not appear.
    void plainNumber_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        const QLocale c = QLocale::c();
        const QLocale german(QLocale::German, QLocale::Germany);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("whole") << 100.0 << c << "100";
        QTest::newRow("zero") << 0.0 << c << "0";
        QTest::newRow("negative") << -3.0 << c << "-3";
        QTest::newRow("no thousands separator, US") << 15000.0 << us << "15000";
        QTest::newRow("no thousands separator, German") << 65535.0 << german << "65535";
        QTest::newRow("fraction, point") << 100.5 << c << "100.5";
        QTest::newRow("fraction, comma") << 100.7 << german << "100,7";
        QTest::newRow("below one, leading zero") << 0.5 << german << "0,5";
    }
    void plainNumber() {
        QFETCH(double, value);
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QCOMPARE(numbers::plainNumber(value, locale), expected);
    }
};

// The tests run without an application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestNumbers)
#include "test_numbers.moc"
