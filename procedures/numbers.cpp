/*
 * Turns operator entries into doubles and numbers into text, without consulting the process
 * locale. Reading first squeezes the entry to ASCII without blanks, then cuts out the longest
 * valid number by hand, and only that piece goes to the library conversion, so trailing text does
 * no harm. For writing, signColumn and plainNumber share one routine for the digits of a magnitude
 * and add the sign themselves, while appendSignColumn takes whole numbers straight to bytes.
 */
#include "numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace numbers {

namespace {

// A carriage return is not among them, so it ends a number like any other foreign character.
bool isSkipped(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives -1 both for a character that is no digit and for one too large for the base, such as 9 in
// base 8; parseRadix stops on either.
int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v >= 0 && v < base ? v : -1;
}

// Adds up in a double, so a long entry loses precision instead of wrapping round, and &HFFFF is
// 65535, not -1. Without a valid digit the result is 0; &O18 stops at the 8 and gives 1.
double parseRadix(const std::string& s, std::size_t at, int base) {
    double value = 0;
    for (; at < s.size(); ++at) {
        const int d = digitValue(s[at], base);
        if (d < 0) {
            break;
        }
        value = value * base + d;
    }
    return value;
}

// Parses "digits[.digits][e[sign]digits]" already cut to its valid extent.
// from_chars is locale-independent, unlike strtod under a German LC_NUMERIC.
double convertDecimal(const std::string& mantissa, const std::string& exponent, bool negative) {
    const std::string text = exponent.empty() ? mantissa : mantissa + "e" + exponent;
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    (void)end;
    // from_chars leaves value untouched in this case, so the result has to be worked out here.
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one follows from the
        // position of the first significant digit.
        const auto point = mantissa.find('.');
        const std::string whole = mantissa.substr(0, point);
        const std::string fraction = point == std::string::npos ? "" : mantissa.substr(point + 1);
        const auto firstWhole = whole.find_first_not_of('0');
        const auto firstFraction = fraction.find_first_not_of('0');
        long long e = 0;
        for (char c : exponent) {
            // The bound stops e below 1000000000, so an exponent of any length cannot overflow it.
            if (isDigit(c) && e < 100000000) {
                e = e * 10 + (c - '0');
            }
        }
        if (!exponent.empty() && exponent[0] == '-') {
            e = -e;
        }
        // The power of ten just above the number. 1e400 has one whole digit, giving 1 + 400 = 401
        // and so infinity; 0.001e-400 has two zeros after the point, giving -2 - 400 = -402 and so
        // 0.
        long long magnitude = 0;
        if (firstWhole != std::string::npos) {
            magnitude = static_cast<long long>(whole.size() - firstWhole) + e;
        } else if (firstFraction != std::string::npos) {
            magnitude = -static_cast<long long>(firstFraction) + e;
        } else {
            magnitude = -1;  // all zeros
        }
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace

// Since blanks go first, "1 234" reads as 1234. The radix prefix is looked for before the sign, so
// "-&H10" finds no decimal digit and gives 0.
double parseLeadingNumber(QStringView text) {
    std::string s;
    s.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        if (isSkipped(c)) {
            continue;
        }
        // Anything outside ASCII ends a number; a placeholder keeps it that way.
        s.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '\x7f');
    }

    std::size_t at = 0;
    if (at + 1 < s.size() && s[at] == '&') {
        const char r = s[at + 1];
        if (r == 'H' || r == 'h') {
            return parseRadix(s, at + 2, 16);
        }
        if (r == 'O' || r == 'o') {
            return parseRadix(s, at + 2, 8);
        }
        return 0;
    }

    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        negative = s[at] == '-';
        ++at;
    }
    std::string mantissa;
    bool anyDigit = false;
    while (at < s.size() && isDigit(s[at])) {
        mantissa.push_back(s[at++]);
        anyDigit = true;
    }
    if (at < s.size() && s[at] == '.') {
        mantissa.push_back('.');
        ++at;
        while (at < s.size() && isDigit(s[at])) {
            mantissa.push_back(s[at++]);
            anyDigit = true;
        }
    }
    // A lone sign or point ends here, so convertDecimal gets at least one digit.
    if (!anyDigit) {
        return 0;
    }
    if (mantissa.front() == '.') {
        mantissa.insert(mantissa.begin(), '0');
    }

    std::string exponent;
    // The letter itself is not kept: convertDecimal puts an "e" in its place, which is how 1D3
    // becomes 1000.
    if (at < s.size() && (s[at] == 'E' || s[at] == 'e' || s[at] == 'D' || s[at] == 'd')) {
        std::size_t e = at + 1;
        std::string sign;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) {
            sign = s[e] == '-' ? "-" : "";
            ++e;
        }
        std::string digits;
        while (e < s.size() && isDigit(s[e])) {
            digits.push_back(s[e++]);
        }
        // An exponent letter without digits is not part of the number.
        if (!digits.empty()) {
            exponent = sign + digits;
        }
    }
    return convertDecimal(mantissa, exponent, negative);
}

namespace {

// Up to 15 significant digits, plain decimal notation wherever a 16-bit
// field could hold the value, trailing zeros of a fraction dropped.
QString magnitudeDigits(double magnitude) {
    if (!std::isfinite(magnitude)) {
        return std::isnan(magnitude) ? QStringLiteral("NaN") : QStringLiteral("Inf");
    }
    if (magnitude >= 1e15 || (magnitude != 0 && magnitude < 1e-6)) {
        return QString::number(magnitude, 'g', 15);
    }
    // Zero is set apart because its logarithm is minus infinity, which has no int value. 1234.5
    // has 4 whole digits and so gets 11 decimals; 0.05 comes to -1 and gets 16, which is again 15
    // significant digits.
    const int intDigits =
        magnitude == 0 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    // Just below 1e15 the logarithm can round up to 15, which makes 16 digits; max keeps the count
    // from going negative.
    const int decimals = std::max(0, 15 - intDigits);
    QString digits = QString::number(magnitude, 'f', decimals);
    // Only a text with a point is trimmed, or 100000000000000, printed without decimals, would
    // lose its own zeros.
    if (digits.contains(u'.')) {
        while (digits.endsWith(u'0')) {
            digits.chop(1);
        }
        if (digits.endsWith(u'.')) {
            digits.chop(1);
        }
    }
    return digits;
}

}  // namespace

QString signColumn(double value) {
    // Negative zero counts as zero here, so it shows as " 0".
    const bool negative = std::signbit(value) && value != 0;
    return (negative ? QStringLiteral("-") : QStringLiteral(" ")) +
           magnitudeDigits(std::fabs(value));
}

void appendSignColumn(std::string& out, long long value) {
    // The longest long long takes 20 characters with its sign, so to_chars cannot run out of room
    // and ec needs no check.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    if (value >= 0) {
        out.push_back(' ');
    }
    // to_chars writes the minus itself but no terminating null, hence the append up to end.
    out.append(digits, end);
}

QString plainNumber(double value, const QLocale& locale) {
    const bool negative = std::signbit(value) && value != 0;
    QString digits = magnitudeDigits(std::fabs(value));
    // The digits carry no grouping, so the one point there can be is the decimal point: 2.5
    // becomes "2,5" in a German locale.
    digits.replace(u'.', locale.decimalPoint());
    return negative ? QStringLiteral("-") + digits : digits;
}

}  // namespace numbers
