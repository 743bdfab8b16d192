#pragma once

#include "SpectrumSet.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The readers of the single formats, before rows are selected and binned.
namespace MeasuredSpectrum::Camera {

// Frames x rows x pixels of counts on one axis, as a file holds them.
struct Frames
{
    QString format;
    AxisKind axis = AxisKind::Wavelength;
    std::vector<double> x; // as stored: may be descending
    int frameCount = 0;
    int rowCount = 0;
    // frameCount * rowCount rows of x.size() counts, frame by frame, in one
    // block: a file of many one-pixel frames costs its counts, not a vector each.
    std::vector<double> counts;
    bool float32Counts = false;

    const double *row(std::size_t index) const { return counts.data() + index * x.size(); }
};

// Upper bound of the values a file may claim; far beyond any camera and
// still an allocation a workstation survives.
constexpr std::uint64_t maximumValues = std::uint64_t(1) << 31;

// a * b + c for sizes read from a file; false when either is negative or the
// result leaves the range of a 64-bit count.
inline bool checkedSize(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t &result)
{
    std::int64_t product = 0;
    return a >= 0 && b >= 0 && c >= 0 && !__builtin_mul_overflow(a, b, &product)
           && !__builtin_add_overflow(product, c, &result);
}

// Bounded little-endian reads from a file's bytes; every read past the end
// throws ReadError naming the file and what was being read.
class Bytes
{
public:
    Bytes(const QByteArray &contents, const QString &displayName) : data(contents), name(displayName) {}

    std::uint64_t size() const { return std::uint64_t(data.size()); }
    const char *at(std::uint64_t offset, std::uint64_t length, const char *what) const;

    template <typename T> T value(std::uint64_t offset, const char *what) const
    {
        T result;
        std::memcpy(&result, at(offset, sizeof(T), what), sizeof(T));
        return result;
    }

    [[noreturn]] void fail(const QString &problem) const;
    const QString &displayName() const { return name; }

private:
    const QByteArray &data;
    QString name;
};

bool looksLikeSpe(const QByteArray &contents);
bool looksLikeSif(const QByteArray &contents);
bool looksLikeFramePerRowText(const QByteArray &contents);

Frames readSpe(const Bytes &bytes);
Frames readSif(const Bytes &bytes);
Frames readFramePerRowText(const QByteArray &contents, const QString &displayName);

} // namespace MeasuredSpectrum::Camera
