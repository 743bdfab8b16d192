/*
 * Converts between numbers and text, with quick paths for plain ASCII input and Qt for everything
 * else. Parsing trims the field, tries the narrow plain form and falls back to Qt whenever the
 * form or the value is out of the ordinary, so Qt settles the odd cases. Writing gives six
 * significant digits and spells out nan, infinity and zero itself.
 */
#include "NumberText.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace NumberText {

namespace {

bool isAsciiSpace(char c)
{
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there
        // and pass as ASCII.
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
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "-" do not.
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
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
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

void appendNumber(std::string &out, double v)
{
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    // Qt writes negative zero without its sign.
    if (v == 0) {
        out += '0';
        return;
    }
    char buffer[32];
    // The buffer is ample: six digits with sign, point and exponent, as in -1.23457e-308, take 13
    // characters. to_chars adds no terminator, hence the append up to result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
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
    bool zeroMantissa = false;
    if (text.size() > 40 || !isPlainDecimal(text, zeroMantissa))
        return false;
    double parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // A zero counts only if its mantissa digits are all zero, as in "0e5"; a subnormal such as
    // 1e-310 is refused, as is a value out of range. The caller's value is left untouched on
    // refusal.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()
        || !(std::isnormal(parsed) || (parsed == 0 && zeroMantissa)))
        return false;
    value = parsed;
    return true;
}

double parseDouble(std::string_view field, bool *ok)
{
    // Non-ASCII fields go to Qt untrimmed, since its trimming also knows Unicode spaces.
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
    // Nine digits reach at most 999999999, which fits an int, so the loop needs no overflow check.
    // "-42" starts at i = 1 with two digits, builds 4, then 42, and returns -42.
    bool plain = digits >= 1 && digits <= 9;
    int value = 0;
    for (; plain && i < text.size(); ++i) {
        plain = isDigit(text[i]);
        if (plain)
            value = value * 10 + (text[i] - '0');
    }
    // Empty text, a leading plus, ten or more digits and non-digits end here; toInt gives 0 for
    // what it cannot read.
    if (!plain)
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).toInt(nullptr, 10);
    return text[0] == '-' ? -value : value;
}

} // namespace NumberText
