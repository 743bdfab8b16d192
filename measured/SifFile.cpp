/*
 * Decodes a SIF file held in memory into counts and an x axis. One cursor walks the bytes,
 * alternating between text lines and strings whose byte length was stated just before, so a read
 * is right only if the previous one ended at the right byte. The calibration and the end of the
 * numbers before the axis labels are recognised by their form. The stated counts are checked
 * against each other and the file size before storage is allocated. Code after a fail call relies
 * on that call not returning.
 */
#include "CameraFormats.h"

#include <cmath>
#include <string_view>

// Andor SIF: text lines and length-prefixed strings up to the image
// structure, then the frames as float32. The lines between the user text
// and the calibration differ between versions of the acquisition software,
// so the reader finds the calibration by its shape rather than by counting.
namespace MeasuredSpectrum::Camera {
namespace {

const std::string_view magic = "Andor Technology Multi-Channel File";
constexpr std::uint64_t longestLine = 64 * 1024;
// The lines searched for the calibration after the user text.
constexpr int calibrationSearchLines = 400;

// Splits on runs of spaces, tabs and carriage returns, so "1024 256 30\r" gives three parts and a
// blank line gives none. Other control bytes stay inside the parts.
std::vector<std::string> tokens(std::string_view line)
{
    std::vector<std::string> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            result.emplace_back(line.substr(start, i - start));
    }
    return result;
}

// The whole text must be used up: "12x" fails. Empty text needs its own test, since strtod would
// stop at the start, which is also its end. The finite test refuses "nan" and "inf", which strtod
// accepts.
bool toNumber(const std::string &text, double &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// Goes through double, so "1e3" and "1024.0" count as whole numbers. The 1e15 limit stays below
// 2^53, where doubles still hold every integer exactly, and keeps the cast in range.
bool toInteger(const std::string &text, std::int64_t &value)
{
    double number = 0;
    if (!toNumber(text, number) || number != std::floor(number) || std::fabs(number) > 1e15)
        return false;
    value = std::int64_t(number);
    return true;
}

// Every token a finite number, and exactly count of them.
bool numbersOnly(const std::vector<std::string> &parts, std::size_t count, std::vector<double> *values = nullptr)
{
    if (parts.size() != count)
        return false;
    // Filled only when every part is a number: a half-read line is no calibration.
    std::vector<double> read;
    for (const std::string &part : parts) {
        double value = 0;
        if (!toNumber(part, value))
            return false;
        read.push_back(value);
    }
    if (values)
        *values = std::move(read);
    return true;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative and pass for control
// bytes.
bool hasControlByte(std::string_view line)
{
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r')
            return true;
    return false;
}

// Keeps a reference to the bytes and hands out views into them, so the Bytes object must outlive
// both the cursor and its views.
class Cursor
{
public:
    explicit Cursor(const Bytes &fileBytes) : bytes(fileBytes) {}

    // The view leaves out the line feed but keeps a carriage return: "12\r\n" gives three
    // characters and moves the position by four.
    std::string_view line(const char *what)
    {
        const std::uint64_t remaining = bytes.size() - position;
        const std::uint64_t window = std::min(remaining, longestLine);
        const char *start = bytes.at(position, window, what);
        const void *end = std::memchr(start, '\n', std::size_t(window));
        if (!end) {
            // An unterminated line is accepted only if the window reaches the end of the file. At
            // the very end the window is empty, and reading fails instead of yielding empty lines.
            if (window == remaining && window > 0) { // the last line of the file
                position += window;
                return std::string_view(start, std::size_t(window));
            }
            bytes.fail(QStringLiteral("it ends or runs on without a line end where %1 should be").arg(QLatin1String(what)));
        }
        const std::size_t length = std::size_t(static_cast<const char *>(end) - start);
        position += length + 1;
        return std::string_view(start, length);
    }

    std::string_view take(std::int64_t length, const char *what)
    {
        // The sign is tested before the cast, as -1 would become a huge unsigned length.
        if (length < 0 || std::uint64_t(length) > bytes.size())
            bytes.fail(QStringLiteral("it gives %1 a length of %2 bytes").arg(QLatin1String(what)).arg(length));
        const char *start = bytes.at(position, std::uint64_t(length), what);
        position += std::uint64_t(length);
        return std::string_view(start, std::size_t(length));
    }

    std::int64_t integer(std::string_view text, const char *what) const
    {
        std::int64_t value = 0;
        if (!toInteger(std::string(text), value))
            bytes.fail(QStringLiteral("%1 is '%2', not a whole number")
                           .arg(QLatin1String(what), QString::fromLatin1(text.data(), int(std::min<std::size_t>(text.size(), 40)))));
        return value;
    }

    std::uint64_t position = 0;
    const Bytes &bytes;
};

// Both edges belong to the area, and top is the larger row number, so the extents are right - left
// + 1 and top - bottom + 1.
struct SubImage
{
    std::int64_t left = 0, top = 0, right = 0, bottom = 0, verticalBinning = 1, horizontalBinning = 1;
};

} // namespace

// Tests only the start of the contents; readSif is stricter and wants the whole first line to
// match, apart from trailing spaces and carriage returns.
bool looksLikeSif(const QByteArray &contents)
{
    return contents.startsWith(QByteArray::fromRawData(magic.data(), qsizetype(magic.size())));
}

// The order of the cursor calls is the file layout. Reads whose result is dropped still move the
// position and cannot be left out.
Frames readSif(const Bytes &bytes)
{
    Cursor cursor(bytes);
    std::string_view first = cursor.line("the first line");
    while (!first.empty() && (first.back() == '\r' || first.back() == ' '))
        first.remove_suffix(1);
    if (first != magic)
        bytes.fail(QStringLiteral("its first line is not the SIF file's mark"));
    cursor.line("the file version");

    // The acquisition header: its version first, the camera model's length last.
    const std::vector<std::string> header = tokens(cursor.line("the acquisition header"));
    // Two fields at least, so that the version in front and the length at the back are different
    // fields.
    if (header.size() < 2)
        bytes.fail(QStringLiteral("its acquisition header is too short"));
    Frames frames;
    frames.format = QStringLiteral("SIF %1").arg(QString::fromStdString(header.front()));
    cursor.take(cursor.integer(header.back(), "the camera model's length"), "the camera model");
    // The camera model may be followed by a line end of its own. The first read then returns just
    // that blank rest, and the detector size is on the next line.
    std::vector<std::string> detector = tokens(cursor.line("the detector size"));
    if (detector.empty())
        detector = tokens(cursor.line("the detector size"));
    if (detector.size() != 3)
        bytes.fail(QStringLiteral("its detector size line holds %1 fields, not 3").arg(detector.size()));
    cursor.take(cursor.integer(detector[2], "the original file name's length"), "the original file name");
    cursor.line("the original file name");
    const std::vector<std::string> userText = tokens(cursor.line("the user text"));
    if (userText.size() != 2)
        bytes.fail(QStringLiteral("its user text line holds %1 fields, not 2").arg(userText.size()));
    cursor.take(cursor.integer(userText[1], "the user text's length"), "the user text");
    cursor.line("the end of the user text");

    // The x calibration: four numbers after a line of type bytes, followed
    // by the y and z calibrations of the same shape.
    std::vector<double> coefficients;
    std::vector<std::vector<std::string>> recent;
    std::vector<bool> typeLines;
    for (int i = 0; i < calibrationSearchLines && coefficients.empty(); ++i) {
        const std::string_view line = cursor.line("the calibration");
        recent.push_back(tokens(line));
        // Both signs are required: a control byte alone could be stray binary data, and the prefix
        // alone could begin an ordinary number.
        typeLines.push_back(hasControlByte(line) && !recent.back().empty() && recent.back().front().rfind("655", 0) == 0);
        const std::size_t n = recent.size();
        // Looks back over four lines: type bytes, x, y, z. If the type line is recent[10], the
        // match comes at n = 14 and the x coefficients are taken from recent[11]. If that line is
        // not four numbers, coefficients stays empty and the search goes on. On success the cursor
        // stands just after the z line.
        if (n >= 4 && typeLines[n - 4] && numbersOnly(recent[n - 2], 4) && numbersOnly(recent[n - 1], 4))
            numbersOnly(recent[n - 3], 4, &coefficients);
    }
    if (coefficients.empty())
        bytes.fail(QStringLiteral("no wavelength calibration was found where its version keeps it"));

    // Whole numbers up to the axis labels; the last of them is the x label's length.
    std::int64_t labelLength = -1;
    // Each line holding a single whole number replaces the previous candidate. With "0", "1", "12"
    // and then "Pixel number6", labelLength ends as 12.
    for (int i = 0; i < calibrationSearchLines; ++i) {
        const std::uint64_t lineStart = cursor.position;
        const std::string_view line = cursor.line("the axis labels");
        std::int64_t value = 0;
        const std::vector<std::string> parts = tokens(line);
        if (parts.size() == 1 && toInteger(parts.front(), value)) {
            labelLength = value;
            continue;
        }
        // The line that ended the run already holds the label, so the cursor goes back to its
        // first byte before the label is taken by length.
        cursor.position = lineStart;
        break;
    }
    if (labelLength < 0)
        bytes.fail(QStringLiteral("its axis labels are not where its version keeps them"));
    const std::string_view xLabel = cursor.take(labelLength, "the x axis label");
    // The next length follows the label's last byte with no line end between: after taking 12
    // bytes of "Pixel number6", the rest of the line is "6", the y label's length.
    cursor.take(cursor.integer(cursor.line("the y axis label's length"), "the y axis label's length"), "the y axis label");
    cursor.take(cursor.integer(cursor.line("the z axis label's length"), "the z axis label's length"), "the z axis label");

    // Image structure: version, left, top, right, bottom, frames, sub-images, values, values per frame.
    const std::vector<std::string> image = tokens(cursor.line("the image structure"));
    if (image.size() < 9)
        bytes.fail(QStringLiteral("its image structure holds %1 fields, not 9").arg(image.size()));
    const std::int64_t frameCount = cursor.integer(image[5], "the frame count");
    const std::int64_t subImageCount = cursor.integer(image[6], "the sub-image count");
    const std::int64_t totalValues = cursor.integer(image[7], "the value count");
    const std::int64_t frameValues = cursor.integer(image[8], "the values per frame");
    if (subImageCount != 1)
        bytes.fail(QStringLiteral("its frames hold %1 sub-images; only files with one are read").arg(subImageCount));
    const std::vector<std::string> area = tokens(cursor.line("the sub-image"));
    if (area.size() < 7)
        bytes.fail(QStringLiteral("its sub-image line holds %1 fields, not 8").arg(area.size()));
    SubImage sub;
    sub.left = cursor.integer(area[1], "the sub-image's left edge");
    sub.top = cursor.integer(area[2], "the sub-image's top edge");
    sub.right = cursor.integer(area[3], "the sub-image's right edge");
    sub.bottom = cursor.integer(area[4], "the sub-image's bottom edge");
    sub.verticalBinning = cursor.integer(area[5], "the vertical binning");
    sub.horizontalBinning = cursor.integer(area[6], "the horizontal binning");
    // Runs before the divisions below, which need binnings of at least 1. The edge limits keep
    // width and height within 2^20, so they fit an int later.
    if (sub.verticalBinning < 1 || sub.horizontalBinning < 1 || sub.right < sub.left || sub.top < sub.bottom
        || sub.right - sub.left >= 1 << 20 || sub.top - sub.bottom >= 1 << 20)
        bytes.fail(QStringLiteral("its sub-image (%1 to %2 by %3 to %4, binned %5 x %6) is not a valid area")
                       .arg(sub.left).arg(sub.right).arg(sub.bottom).arg(sub.top)
                       .arg(sub.horizontalBinning).arg(sub.verticalBinning));
    // Binned pixels count as one: edges 1 to 1024 with a horizontal binning of 2 give a width of
    // 512.
    const std::int64_t width = (sub.right - sub.left + 1) / sub.horizontalBinning;
    const std::int64_t height = (sub.top - sub.bottom + 1) / sub.verticalBinning;
    // Each product checked: claimed counts can be made to wrap round to the
    // total the file states.
    std::int64_t areaValues = 0;
    std::int64_t allValues = 0;
    if (width < 1 || height < 1 || !checkedSize(width, height, 0, areaValues) || areaValues != frameValues
        || frameCount < 1 || frameCount > (1 << 24) || !checkedSize(frameCount, frameValues, 0, allValues)
        || allValues != totalValues || totalValues < 1 || std::uint64_t(totalValues) > maximumValues)
        bytes.fail(QStringLiteral("its image structure does not add up: %1 frames of %2 values, %3 in all, "
                                  "for %4 x %5 pixels")
                       .arg(frameCount).arg(frameValues).arg(totalValues).arg(width).arg(height));
    // Four bytes per float32 value. Refusing here comes before the loop over time stamps and the
    // resize, both sized by the header's claims.
    if (std::uint64_t(totalValues) * 4 > bytes.size())
        bytes.fail(QStringLiteral("its header claims %1 values, more than the file holds").arg(totalValues));

    for (std::int64_t f = 0; f < frameCount; ++f)
        cursor.line("a frame's time stamp");
    // Newer versions mark here whether more per-frame information follows.
    const std::uint64_t flagStart = cursor.position;
    const std::uint64_t dataBytes = std::uint64_t(totalValues) * 4;
    // The flag line is optional and binary frames may start here instead, so the bytes are looked
    // at without moving the cursor. Only plain digits before a line feed within 16 bytes count as
    // a flag: "0\n" is skipped as two bytes, a nonzero value is refused, and anything else is left
    // as frame data.
    if (bytes.size() - flagStart > 1) {
        const char *peek = bytes.at(flagStart, std::min<std::uint64_t>(bytes.size() - flagStart, 16), "the data");
        const std::size_t peekLength = std::size_t(std::min<std::uint64_t>(bytes.size() - flagStart, 16));
        const void *end = std::memchr(peek, '\n', peekLength);
        const std::string flag = end ? std::string(peek, std::size_t(static_cast<const char *>(end) - peek)) : std::string();
        std::int64_t value = 0;
        if (end && toInteger(flag, value) && flag.find_first_not_of("0123456789") == std::string::npos) {
            if (value != 0)
                bytes.fail(QStringLiteral("it marks further per-frame information (%1), which is not understood").arg(value));
            cursor.position += flag.size() + 1;
        }
    }
    const char *data = bytes.at(cursor.position, dataBytes, "the frames");

    // Coefficients 0, 1, 0, 0 merely return the pixel number and four zeros would put every pixel
    // at 0, so neither is treated as a wavelength calibration.
    const bool identity = coefficients[0] == 0 && coefficients[1] == 1 && coefficients[2] == 0 && coefficients[3] == 0;
    const bool allZero = coefficients[0] == 0 && coefficients[1] == 0 && coefficients[2] == 0 && coefficients[3] == 0;
    frames.axis = identity || allZero ? AxisKind::Pixel : AxisKind::Wavelength;
    (void)xLabel;
    frames.x.resize(std::size_t(width));
    for (std::int64_t i = 0; i < width; ++i) {
        if (frames.axis == AxisKind::Pixel) {
            // Without a calibration the columns are numbered from 1, whatever the sub-image's left
            // edge or binning.
            frames.x[std::size_t(i)] = double(i + 1);
            continue;
        }
        // Detector pixel numbers count from 1 at the sub-image's left edge.
        const double p = double(sub.left + i * sub.horizontalBinning);
        // The cubic in nested form. With left 1, binning 2 and coefficients 400, 0.5, 0, 0, the
        // first two columns have p = 1 and 3 and get 400.5 and 401.5.
        frames.x[std::size_t(i)] = coefficients[0] + p * (coefficients[1] + p * (coefficients[2] + p * coefficients[3]));
    }

    frames.float32Counts = true;
    frames.frameCount = int(frameCount);
    frames.rowCount = int(height);
    frames.counts.resize(std::size_t(totalValues));
    for (std::int64_t k = 0; k < totalValues; ++k) {
        // Copied bytewise because the text before the frames has arbitrary length, so the data
        // need not be aligned for a float. The file's order of values is kept.
        float value;
        std::memcpy(&value, data + 4 * k, 4);
        frames.counts[std::size_t(k)] = value;
    }
    return frames;
}

} // namespace MeasuredSpectrum::Camera
