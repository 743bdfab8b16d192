/*
 * Decodes an SPE file held in memory into counts and an x axis. Fixed header positions give the
 * frame size, frame count and pixel type; if there is a footer, it is parsed next, can widen the
 * distance between frames and marks where the frame data must end. The axis comes from the
 * footer's wavelengths, else from the header's polynomial, else from plain pixel numbers. Sizes
 * are checked before storage is allocated, and code after a fail call relies on that call not
 * returning.
 */
#include "CameraFormats.h"

#include <QXmlStreamReader>

#include <cmath>
#include <string_view>

// Princeton Instruments SPE 2.x and 3.0: a 4100-byte binary header, the
// frames, and from 3.0 on an XML footer that describes them.
namespace MeasuredSpectrum::Camera {
namespace {

// Header fields and pixels are copied from the file as raw bytes, so a big-endian host would read
// them with their bytes reversed.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the camera readers assume a little-endian host");

// Positions count from the start of the file, and the first frame begins right after the header.
// Each field must be read with the type readSpe or its helpers use, for example 16 bits for the
// width but 64 for the footer position.
constexpr std::uint64_t headerSize = 4100;
constexpr std::uint64_t xdimOffset = 42;
constexpr std::uint64_t datatypeOffset = 108;
constexpr std::uint64_t ydimOffset = 656;
constexpr std::uint64_t xmlOffsetOffset = 678;
constexpr std::uint64_t frameCountOffset = 1446;
constexpr std::uint64_t versionOffset = 1992;
constexpr std::uint64_t lastValueOffset = 4098;
constexpr std::uint16_t lastValue = 0x5555;
// The x calibration block of the 2.x header.
constexpr std::uint64_t polynomialOrderOffset = 3101;
// Six consecutive doubles, at 3263, 3271 and so on up to 3303.
constexpr std::uint64_t polynomialCoefficientsOffset = 3263;
constexpr int polynomialCoefficientCount = 6;

struct DataType
{
    std::int16_t code;
    int bytes;
    const char *name;
};

// A new entry also needs a case in pixelValue, whose default branch reads uint32, and a mention in
// readSpe's message listing the types.
const DataType dataTypes[] = {
    {0, 4, "float32"}, {1, 4, "int32"}, {2, 2, "int16"}, {3, 2, "uint16"}, {8, 4, "uint32"},
};

const DataType *findDataType(std::int16_t code)
{
    for (const DataType &type : dataTypes)
        if (type.code == code)
            return &type;
    return nullptr;
}

// Expects a code that findDataType has accepted. The bytes are copied because a pixel need not be
// aligned; each of these types fits a double exactly.
double pixelValue(const char *p, std::int16_t code)
{
    switch (code) {
    case 0: { float v; std::memcpy(&v, p, 4); return v; }
    case 1: { std::int32_t v; std::memcpy(&v, p, 4); return v; }
    case 2: { std::int16_t v; std::memcpy(&v, p, 2); return v; }
    case 3: { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
    default: { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

// What the 3.0 footer says about the frames and the wavelength axis.
struct Footer
{
    // Bytes from one frame's start to the next. Zero, or anything not above the pixel size, leaves
    // the frames packed.
    std::uint64_t frameStride = 0;
    int regionCount = 0;
    int regionWidth = 0;
    int regionHeight = 0;
    // Empty when the footer gives no plain list, and the header's polynomial is then tried.
    std::vector<double> wavelengths;
    bool wavelengthErrorOnly = false;
};

// A missing or unreadable attribute gives 0.
std::uint64_t attributeNumber(const QXmlStreamReader &xml, const char *name)
{
    return xml.attributes().value(QLatin1String(name)).toULongLong();
}

// Empty entries are dropped, so "500,,501" gives two values. The later comparison with the width
// catches a list that has become too short.
std::vector<double> numberList(const QString &text, const Bytes &bytes)
{
    std::vector<double> values;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    values.reserve(std::size_t(parts.size()));
    for (const QString &part : parts) {
        bool ok = false;
        const double value = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value))
            bytes.fail(QStringLiteral("its wavelength mapping holds '%1', which is not a number").arg(part.left(40)));
        values.push_back(value);
    }
    return values;
}

// Parses from the offset to the end of the file. The XML reader gets the bytes without a copy, so
// they must stay alive while it runs.
Footer readFooter(const Bytes &bytes, std::uint64_t offset)
{
    if (offset < headerSize || offset >= bytes.size())
        bytes.fail(QStringLiteral("its header places the XML footer at byte %1, outside the file").arg(offset));
    const std::uint64_t length = bytes.size() - offset;
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.at(offset, length, "the XML footer"), qsizetype(length)));
    Footer footer;
    bool inWavelengthMapping = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Leaving the mapping clears the flag, so that a Wavelength element elsewhere in the
        // footer is not taken for the axis.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("WavelengthMapping"))
            inWavelengthMapping = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("DataBlock")) {
            const auto type = xml.attributes().value(QLatin1String("type"));
            if (type == QLatin1String("Frame")) {
                footer.frameStride = attributeNumber(xml, "stride");
            } else if (type == QLatin1String("Region")) {
                ++footer.regionCount;
                // Clamped before the cast: a width of 4294968320 (2^32 + 1024) could otherwise
                // wrap to 1024 and agree with the header.
                footer.regionWidth = int(std::min<std::uint64_t>(attributeNumber(xml, "width"), INT_MAX));
                footer.regionHeight = int(std::min<std::uint64_t>(attributeNumber(xml, "height"), INT_MAX));
            }
        } else if (name == QLatin1String("WavelengthMapping")) {
            inWavelengthMapping = true;
        } else if (inWavelengthMapping && name == QLatin1String("Wavelength")) {
            // Reading the text also consumes the element's end tag, and the loop goes on after it.
            footer.wavelengths = numberList(xml.readElementText(), bytes);
        } else if (inWavelengthMapping && name == QLatin1String("WavelengthError")) {
            footer.wavelengthErrorOnly = true;
        }
    }
    if (xml.hasError())
        bytes.fail(QStringLiteral("its XML footer cannot be read: %1 at line %2")
                       .arg(xml.errorString())
                       .arg(xml.lineNumber()));
    // A plain wavelength list wins, whichever of the two elements came first.
    if (!footer.wavelengths.empty())
        footer.wavelengthErrorOnly = false;
    return footer;
}

// x = c0 + c1 p + ... with the pixel number p counted from 1.
std::vector<double> polynomialAxis(const Bytes &bytes, int width)
{
    // The order is a single byte. It is compared with the coefficient count below, before it is
    // used as an index.
    const int order = bytes.value<std::uint8_t>(polynomialOrderOffset, "the calibration order");
    double coefficients[polynomialCoefficientCount];
    bool calibrated = false;
    for (int k = 0; k < polynomialCoefficientCount; ++k) {
        coefficients[k] = bytes.value<double>(polynomialCoefficientsOffset + 8 * std::uint64_t(k), "the calibration");
        // Only c1 up to the stated order count. If they are all zero, the axis would be the same
        // value at every pixel, so the header is treated as uncalibrated.
        if (k >= 1 && k <= order && coefficients[k] != 0)
            calibrated = true;
    }
    if (order < 1 || order >= polynomialCoefficientCount || !calibrated)
        return {};
    std::vector<double> x(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) {
        const double p = i + 1;
        double value = 0;
        // Runs from the highest power down. With order 1, c0 = 400 and c1 = 0.5, pixel 1 goes from
        // 0 to 0.5 and then to 400.5; pixel 2 gives 401.
        for (int k = order; k >= 0; --k)
            value = value * p + coefficients[k];
        if (!std::isfinite(value))
            bytes.fail(QStringLiteral("its calibration polynomial is not finite at pixel %1").arg(i + 1));
        x[std::size_t(i)] = value;
    }
    return x;
}

// Whether the header's footer position points at XML inside the file.
bool footerStartsAt(const Bytes &bytes)
{
    // An offset outside the file is an ordinary "no" here, since a file without a footer may hold
    // anything in this field. readFooter treats the same offset as an error.
    const std::uint64_t offset = bytes.value<std::uint64_t>(xmlOffsetOffset, "the footer position");
    if (offset < headerSize || offset >= bytes.size())
        return false;
    const std::uint64_t length = std::min<std::uint64_t>(bytes.size() - offset, 16);
    const std::string_view start(bytes.at(offset, length, "the XML footer"), std::size_t(length));
    return start.rfind("<?xml", 0) == 0 || start.rfind("<SpeFormat", 0) == 0;
}

} // namespace

bool looksLikeSpe(const QByteArray &contents)
{
    // The size test must come first: the mark fills the last two bytes of the header.
    if (std::uint64_t(contents.size()) < headerSize)
        return false;
    std::uint16_t last;
    std::memcpy(&last, contents.constData() + lastValueOffset, 2);
    return last == lastValue;
}

Frames readSpe(const Bytes &bytes)
{
    if (bytes.size() < headerSize)
        bytes.fail(QStringLiteral("it is shorter than an SPE header (%1 bytes)").arg(headerSize));
    const float version = bytes.value<float>(versionOffset, "the version");
    const int width = bytes.value<std::uint16_t>(xdimOffset, "the width");
    const int height = bytes.value<std::uint16_t>(ydimOffset, "the height");
    const std::int32_t frameCount = bytes.value<std::int32_t>(frameCountOffset, "the frame count");
    const std::int16_t typeCode = bytes.value<std::int16_t>(datatypeOffset, "the data type");
    const DataType *type = findDataType(typeCode);
    if (!type)
        bytes.fail(QStringLiteral("its data type %1 is not one of float32 (0), int32 (1), int16 (2), uint16 (3), uint32 (8)")
                       .arg(typeCode));
    if (width < 1 || height < 1 || frameCount < 1)
        bytes.fail(QStringLiteral("its header claims %1 frames of %2 x %3 pixels").arg(frameCount).arg(width).arg(height));

    Frames frames;
    // The footer is known by its own first bytes as well: a damaged version
    // field must not make a 3.0 file lose its wavelengths.
    const bool hasFooter = (std::isfinite(version) && version >= 3.0f) || footerStartsAt(bytes);
    frames.format = hasFooter ? QStringLiteral("SPE 3.0") : QStringLiteral("SPE 2.x");
    // Widened before multiplying: both sides can be 65535, and their product does not fit a 32-bit
    // int.
    const std::uint64_t frameBytes = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(type->bytes);
    std::uint64_t frameStride = frameBytes;
    std::uint64_t dataEnd = bytes.size();
    Footer footer;
    if (hasFooter) {
        // Frames must end where the footer begins, not just within the file.
        dataEnd = bytes.value<std::uint64_t>(xmlOffsetOffset, "the footer position");
        footer = readFooter(bytes, dataEnd);
        if (footer.regionCount > 1)
            bytes.fail(QStringLiteral("its frames hold %1 regions of interest; only files with one are read")
                           .arg(footer.regionCount));
        // A footer that describes no region is accepted, and the header's size stands alone.
        if (footer.regionCount == 1 && (footer.regionWidth != width || footer.regionHeight != height))
            bytes.fail(QStringLiteral("its footer describes a region of %1 x %2 pixels, its header %3 x %4")
                           .arg(footer.regionWidth)
                           .arg(footer.regionHeight)
                           .arg(width)
                           .arg(height));
        // A frame may carry metadata (time stamps) after its pixels.
        if (footer.frameStride > frameBytes)
            frameStride = footer.frameStride;
    }
    const std::uint64_t values = std::uint64_t(frameCount) * std::uint64_t(height) * std::uint64_t(width);
    // The footer's stride is the file's word: checked, as it may be made to
    // wrap the size round to one the file holds.
    std::int64_t needed = 0;
    // The last frame needs only its pixels, not the metadata after them. Three packed uint16
    // frames of 1024 x 1 need 2 * 2048 + 4100 + 2048 = 10244 bytes.
    const bool sizeFits = frameStride <= std::uint64_t(INT64_MAX)
                          && checkedSize(std::int64_t(frameCount) - 1, std::int64_t(frameStride),
                                         std::int64_t(headerSize + frameBytes), needed);
    if (values > maximumValues || !sizeFits || std::uint64_t(needed) > dataEnd)
        bytes.fail(QStringLiteral("its header claims %1 frames of %2 x %3 %4 pixels, more than the file holds")
                       .arg(frameCount)
                       .arg(width)
                       .arg(height)
                       .arg(QLatin1String(type->name)));

    // Refused before the fallbacks below, which would otherwise replace the footer's wavelengths
    // with another axis unnoticed.
    if (hasFooter && footer.wavelengthErrorOnly)
        bytes.fail(QStringLiteral("its wavelength mapping holds only wavelength-error pairs, which are not read"));
    // One wavelength per column, shared by all rows and frames.
    if (!footer.wavelengths.empty()) {
        if (footer.wavelengths.size() != std::size_t(width))
            bytes.fail(QStringLiteral("its wavelength mapping holds %1 values for %2 pixels")
                           .arg(footer.wavelengths.size())
                           .arg(width));
        frames.x = std::move(footer.wavelengths);
    } else {
        frames.x = polynomialAxis(bytes, width);
    }
    // Neither source gave an axis, so the columns are numbered from 1.
    if (frames.x.empty()) {
        frames.axis = AxisKind::Pixel;
        for (int i = 0; i < width; ++i)
            frames.x.push_back(i + 1);
    }

    frames.float32Counts = typeCode == 0;
    frames.frameCount = frameCount;
    frames.rowCount = height;
    frames.counts.resize(std::size_t(values));
    double *count = frames.counts.data();
    const std::size_t frameValues = std::size_t(width) * std::size_t(height);
    for (std::int32_t f = 0; f < frameCount; ++f) {
        // Steps by the stride but reads only the pixels, so metadata between frames never reaches
        // the counts. They end up packed: frame by frame, and in file order within a frame.
        const char *pixel = bytes.at(headerSize + std::uint64_t(f) * frameStride, frameBytes, "a frame");
        for (std::size_t k = 0; k < frameValues; ++k, pixel += type->bytes)
            *count++ = pixelValue(pixel, typeCode);
    }
    return frames;
}

} // namespace MeasuredSpectrum::Camera
