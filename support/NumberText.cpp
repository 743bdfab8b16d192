#include "NumberText.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <system_error>

namespace NumberText {

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// [-]digits[.digits] or [-].digits, then an optional [eE][+-]digits. Also
// tells whether every mantissa digit is zero.
bool isPlainDecimal(std::string_view text, bool &zeroMantissa)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    int digits = 0;
    zeroMantissa = true;
    const auto takeDigits = [&] {
        while (i < text.size() && isDigit(text[i])) {
            zeroMantissa = zeroMantissa && text[i] == '0';
            ++digits;
            ++i;
        }
    };
    takeDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        takeDigits();
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponentStart = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == exponentStart)
            return false;
    }
    return i == text.size();
}

double parseDoubleWithQt(std::string_view field, bool *ok)
{
    return QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())).trimmed().toDouble(ok);
}

} // namespace

namespace {

// 10^k for k = -22..22, each the nearest double.
constexpr double powersOfTen[] = {
    1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
    1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,  1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21, 1e22};

// a * 10^(5 - e), within two roundings of the exact product.
double scaled(double a, int e)
{
    return a * powersOfTen[22 + 5 - e];
}

// The binary exponent e of a normal a with a = m 2^e, 0.5 <= m < 1.
int binaryExponentOf(double a)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    return static_cast<int>((bits >> 52) & 0x7ff) - 1022;
}

// The six significant digits of a > 0 as 100000..999999 and the decimal
// exponent of the first. False where the scaled value lies too near a
// rounding tie to decide, or beyond the table: the caller then takes the
// slow exact path.
bool sixDigits(double a, long &digits, int &exponent)
{
    if (!(a > 1e-15 && a < 1e26))
        return false;
    // log10(2) times the binary exponent, rounded down: the decimal exponent,
    // or one less.
    int e = ((binaryExponentOf(a) - 1) * 78913) >> 18;
    double s = scaled(a, e);
    if (s >= 1e6)
        s = scaled(a, ++e);
    if (!(s >= 1e5 && s < 1e6))
        return false;
    const long whole = static_cast<long>(s); // s > 0: rounds down
    const double fraction = s - static_cast<double>(whole);
    // s is within 1e6 * 2^-52 of the exact product; far from .5 both round
    // the same way.
    if (std::fabs(fraction - 0.5) < 1e-7)
        return false;
    digits = whole + (fraction > 0.5 ? 1 : 0);
    if (digits == 1000000) {
        digits = 100000;
        ++e;
    }
    exponent = e;
    return true;
}

// As printf's %.6g: fixed form for exponents -4..5, else d.ddddde+XX; no
// trailing zeros. Writes at most 13 characters at p; returns their end.
char *writeSixDigits(char *p, bool negative, long digits, int exponent)
{
    // Three independent pairs of digits rather than a chain of six steps.
    char six[6];
    const int pairs[3] = {static_cast<int>(digits / 10000), static_cast<int>(digits / 100 % 100),
                          static_cast<int>(digits % 100)};
    for (int i = 0; i < 3; ++i) {
        six[2 * i] = static_cast<char>('0' + pairs[i] / 10);
        six[2 * i + 1] = static_cast<char>('0' + pairs[i] % 10);
    }
    int used = 6;
    while (used > 1 && six[used - 1] == '0')
        --used;
    if (negative)
        *p++ = '-';
    if (exponent >= -4 && exponent < 6) {
        if (exponent < 0) {
            *p++ = '0';
            *p++ = '.';
            for (int i = -exponent - 1; i > 0; --i)
                *p++ = '0';
            for (int i = 0; i < used; ++i)
                *p++ = six[i];
        } else {
            const int integerDigits = exponent + 1;
            for (int i = 0; i < integerDigits; ++i)
                *p++ = i < used ? six[i] : '0';
            if (used > integerDigits) {
                *p++ = '.';
                for (int i = integerDigits; i < used; ++i)
                    *p++ = six[i];
            }
        }
    } else {
        *p++ = six[0];
        if (used > 1) {
            *p++ = '.';
            for (int i = 1; i < used; ++i)
                *p++ = six[i];
        }
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent); // at most 25 here
        *p++ = static_cast<char>('0' + magnitude / 10);
        *p++ = static_cast<char>('0' + magnitude % 10);
    }
    return p;
}

char *writeText(char *p, const char *text)
{
    while (*text)
        *p++ = *text++;
    return p;
}

} // namespace

char *writeNumber(char *p, double v)
{
    if (std::isnan(v))
        return writeText(p, "nan");
    if (std::isinf(v))
        return writeText(p, v < 0 ? "-inf" : "inf");
    // Qt writes negative zero without its sign.
    if (v == 0) {
        *p++ = '0';
        return p;
    }
    long digits = 0;
    int exponent = 0;
    if (sixDigits(std::fabs(v), digits, exponent))
        return writeSixDigits(p, v < 0, digits, exponent);
    // Qt itself for the rest: it rounds an exact tie away from zero
    // (1234565 -> 1.23457e+06), where the C library rounds it to even.
    // Six digits, a sign and an exponent of three digits at most.
    const QByteArray text = QString::number(v, 'g', 6).toLatin1();
    const std::size_t length = std::min(static_cast<std::size_t>(text.size()), numberRoom);
    std::memcpy(p, text.constData(), length);
    return p + length;
}

void appendNumber(std::string &out, double v)
{
    char text[numberRoom];
    out.append(text, writeNumber(text, v));
}

void appendPairLine(std::string &out, double a, double b)
{
    char text[2 * numberRoom + 8];
    char *p = writeNumber(text, a);
    p = writeText(p, "    ");
    p = writeNumber(p, b);
    *p++ = '\n';
    out.append(text, p);
}

std::string number(double v)
{
    std::string text;
    appendNumber(text, v);
    return text;
}

std::string_view trimmed(std::string_view field)
{
    while (!field.empty() && isAsciiSpace(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && isAsciiSpace(field.back()))
        field.remove_suffix(1);
    return field;
}

bool parsePlainDecimal(std::string_view text, double &value)
{
    if (text.empty() || text.size() > 40)
        return false;
    // The reader's own test first: it takes exactly the plain decimals
    // (and words such as "inf", which give no normal number).
    double parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isnormal(parsed)) {
        value = parsed;
        return true;
    }
    // A zero counts only when it is written as one, not when it underflows.
    bool zeroMantissa = false;
    if (parsed != 0 || result.ec != std::errc() || result.ptr != text.data() + text.size()
        || !isPlainDecimal(text, zeroMantissa) || !zeroMantissa)
        return false;
    value = parsed;
    return true;
}

double parseDouble(std::string_view field, bool *ok)
{
    if (!isAscii(field))
        return parseDoubleWithQt(field, ok);
    const std::string_view text = trimmed(field);
    // Long texts, signs other than a leading minus, words, underflow and
    // overflow all go to Qt, which decides what they mean.
    double value = 0;
    if (!parsePlainDecimal(text, value))
        return parseDoubleWithQt(text, ok);
    if (ok)
        *ok = true;
    return value;
}

int parseInt(std::string_view field)
{
    if (!isAscii(field))
        return QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())).trimmed().toInt(nullptr, 10);
    const std::string_view text = trimmed(field);
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t digits = text.size() - i;
    bool plain = digits >= 1 && digits <= 9;
    int value = 0;
    for (; plain && i < text.size(); ++i) {
        plain = isDigit(text[i]);
        if (plain)
            value = value * 10 + (text[i] - '0');
    }
    if (!plain)
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).toInt(nullptr, 10);
    return text[0] == '-' ? -value : value;
}

} // namespace NumberText
