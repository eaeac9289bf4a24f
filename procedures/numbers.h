#pragma once

// Number texts as the window shows and reads them.

#include "protocol.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <string>

namespace numbers {

// Ties to the even neighbour (2.5 -> 2), as the logger's fields are rounded.
using protocol::roundHalfEven;

// Reads the longest leading number of an operator's entry. Blanks, tabs and
// line feeds anywhere are skipped; sign, digits, "." and fraction, exponent
// with E or D; "&H" hexadecimal and "&O" octal integers. "." is the decimal
// point whatever the locale. No leading number gives 0; a number too large
// for a double gives infinity of its sign.
double parseLeadingNumber(QStringView text);

// The digits with a leading blank for zero and positive numbers and "-" for
// negative ones, "." as decimal point, no grouping: 7 -> " 7", -3 -> "-3".
QString signColumn(double value);

// signColumn for whole numbers, appended to a byte buffer: the data file's
// per-sample path, where a QString per value would cost an allocation.
void appendSignColumn(std::string& out, long long value);

// The same digits without the leading blank, with the locale's decimal
// separator for fractions.
QString plainNumber(double value, const QLocale& locale);

}  // namespace numbers
