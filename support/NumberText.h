#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Numbers to and from text without a QString per value: the reader and the
// writers handle one number per field, hundreds of thousands per run. The
// results are those of QString::number(v, 'g', 6), QTextStream << v and
// QString::toDouble / toInt on the trimmed field, to the last character;
// anything unusual is handed to Qt itself.
namespace NumberText {

// Room for the longest number writeNumber writes ("-1.23457e-308").
constexpr std::size_t numberRoom = 16;
// Writes v as six significant digits, shortest of fixed and exponent form,
// at p; returns the end of what it wrote.
char *writeNumber(char *p, double v);
// The same appended to out.
void appendNumber(std::string &out, double v);
std::string number(double v);
// A row of the diagnostic tables: a, four spaces, b, a line end.
void appendPairLine(std::string &out, double a, double b);

// The field with ASCII white space removed at both ends.
std::string_view trimmed(std::string_view field);

// The value of a plain decimal ([-]digits[.digits][e[+-]digits], no blanks)
// that is a normal number or an exact zero; false for anything else, which
// the caller reads its own way. Every correctly rounding reader agrees on
// these.
bool parsePlainDecimal(std::string_view text, double &value);

// The value of a field as QString::fromUtf8(field).trimmed().toDouble(ok).
double parseDouble(std::string_view field, bool *ok = nullptr);
// The value of a field as QString::fromUtf8(field).trimmed().toInt(nullptr, 10).
int parseInt(std::string_view field);

} // namespace NumberText
