/*
 * Builds SPE and SIF camera files byte by byte in memory, writes them to a temporary folder and
 * checks the labelled spectra, axis and messages that come back from readSet, readOne and read. A
 * layout struct describes a file, speFile or sifFile turns it into bytes, and countAt or sifCounts
 * supplies counts that can be worked out again for any position. Refusals start from a valid file
 * and change a field, a piece of text or the length. Slots that need real camera files skip
 * themselves when the shared folder is absent.
 */
#include "CraftedSif.h"
#include "SpectrumSet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>

using namespace MeasuredSpectrum;

// Multi-spectrum files: camera formats written here from their published
// layouts, the real files in the shared data folder, and the selections.
namespace {

// Pixel data start right after the header, and the header fields set below are all written at
// offsets under this size.
constexpr int speHeaderSize = 4100;

// The defaults give 2 frames of 3 rows, hence 6 spectra of 12 pixels, unless a test changes them.
struct SpeLayout
{
    std::int16_t dataType = 3;
    int width = 12;
    int height = 3;
    int frames = 2;
    std::vector<double> polynomial; // empty: uncalibrated
    QByteArray footer;              // a 3.0 file when set
    // Measured from the start of one frame to the start of the next. A value above the frame size
    // leaves zero bytes after the pixels, and a smaller one would make frames overwrite each
    // other.
    int frameStride = 0;            // bytes between frames; 0 = frame size
};

// Any type other than 2 and 3 counts as four bytes wide, which matches the default branches of
// countAt and putCount.
int bytesOf(std::int16_t dataType)
{
    return dataType == 2 || dataType == 3 ? 2 : 4;
}

// Count of frame f (from 0), row r, pixel i: distinct, and at the limits of
// each type (negative for signed types, beyond 2^15 and 2^31 for unsigned).
double countAt(std::int16_t dataType, int f, int r, int i)
{
    // Frame 1, row 2, pixel 5 gives 125, stored as 65125 for uint16 and -31875 for int16. For
    // uint16 this number must stay at or below 535, or the count no longer fits.
    const double n = 100 * f + 10 * r + i;
    switch (dataType) {
    case 0: return n + 0.25;
    case 1: return n - 2000000000.0;
    case 2: return n - 32000;
    case 3: return n + 65000;
    default: return n + 4000000000.0;
    }
}

// Copies the value in the machine's own byte order. Copying bytes also works at odd offsets such
// as 3263, where a cast pointer would be misaligned. Callers name T because it fixes how many
// bytes are written, and the offset plus that size must lie inside the array.
template <typename T> void put(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The value must fit the chosen type, since converting a double that is out of range to an integer
// is undefined.
void putCount(QByteArray &bytes, int offset, std::int16_t dataType, double value)
{
    switch (dataType) {
    case 0: put<float>(bytes, offset, float(value)); break;
    case 1: put<std::int32_t>(bytes, offset, std::int32_t(value)); break;
    case 2: put<std::int16_t>(bytes, offset, std::int16_t(value)); break;
    case 3: put<std::uint16_t>(bytes, offset, std::uint16_t(value)); break;
    default: put<std::uint32_t>(bytes, offset, std::uint32_t(value)); break;
    }
}

QByteArray speFile(const SpeLayout &layout)
{
    const int frameBytes = layout.width * layout.height * bytesOf(layout.dataType);
    const int stride = layout.frameStride ? layout.frameStride : frameBytes;
    // Filled with zeros, so any field that is not set below reads as 0. The last frame also gets
    // its full stride.
    QByteArray bytes(speHeaderSize + stride * layout.frames, '\0');
    put<std::uint16_t>(bytes, 42, std::uint16_t(layout.width));
    put<std::int16_t>(bytes, 108, layout.dataType);
    put<std::uint16_t>(bytes, 656, std::uint16_t(layout.height));
    put<std::int32_t>(bytes, 1446, layout.frames);
    put<float>(bytes, 1992, layout.footer.isEmpty() ? 2.5f : 3.0f);
    put<std::uint16_t>(bytes, 4098, 0x5555);
    // The flag at 3098 switches the calibration on, and 3101 holds the polynomial's order, one
    // less than the number of coefficients: 2 for {500, 0.5, 0.001}. The coefficients follow as
    // doubles, constant term first.
    if (!layout.polynomial.empty()) {
        put<std::uint8_t>(bytes, 3098, 1);
        put<std::uint8_t>(bytes, 3101, std::uint8_t(layout.polynomial.size() - 1));
        for (std::size_t k = 0; k < layout.polynomial.size(); ++k)
            put<double>(bytes, 3263 + 8 * int(k), layout.polynomial[k]);
    }
    // Rows follow each other without gaps and frames follow by stride. For the default layout,
    // frame 1, row 2, pixel 5 lands at 4100 + 72 + (2 * 12 + 5) * 2 = 4230.
    for (int f = 0; f < layout.frames; ++f)
        for (int r = 0; r < layout.height; ++r)
            for (int i = 0; i < layout.width; ++i)
                putCount(bytes, speHeaderSize + f * stride + (r * layout.width + i) * bytesOf(layout.dataType),
                         layout.dataType, countAt(layout.dataType, f, r, i));
    if (!layout.footer.isEmpty()) {
        // The size before appending is the offset where the footer will begin, so this has to be
        // stored first.
        put<std::uint64_t>(bytes, 678, std::uint64_t(bytes.size()));
        bytes += layout.footer;
    }
    return bytes;
}

// The stride is passed separately and must equal the layout's frameStride, or the XML would
// contradict the bytes. The pixel format is fixed, so the footer only suits data type 3.
QByteArray speFooter(const SpeLayout &layout, const QStringList &wavelengths, int stride)
{
    const int frameBytes = layout.width * layout.height * bytesOf(layout.dataType);
    // Each arg() fills the lowest marker still present, in all its places, so the frame size
    // reaches all three uses of %2 and the order of the calls must follow the numbering.
    return QStringLiteral("<SpeFormat version=\"3.0\"><DataFormat><DataBlock type=\"Frame\" count=\"%1\" "
                          "pixelFormat=\"MonochromeUnsigned16\" size=\"%2\" stride=\"%3\"><DataBlock type=\"Region\" "
                          "count=\"1\" width=\"%4\" height=\"%5\" size=\"%2\" stride=\"%2\"/></DataBlock></DataFormat>"
                          "<Calibrations><WavelengthMapping id=\"1\"><Wavelength xml:space=\"preserve\">%6</Wavelength>"
                          "</WavelengthMapping></Calibrations></SpeFormat>")
        .arg(layout.frames)
        .arg(frameBytes)
        .arg(stride)
        .arg(layout.width)
        .arg(layout.height)
        .arg(wavelengths.join(QLatin1Char(',')))
        .toUtf8();
}

// A SIF file as the acquisition software lays it out: the newer versions
// carry more lines between the user text and the calibration, and a flag
// line before the data.
struct SifLayout
{
    QByteArray version = "65567";
    bool newerLines = true;
    // Coefficients in rising powers of the detector pixel, which is counted from 1.
    QByteArray calibration = "400.5 0.25 -1e-05 2e-09";
    QByteArray xLabel = "Wavelength";
    // Both edges belong to the image, so 1 to 12 makes 12 pixels and 1 to 3 makes 3 rows.
    int left = 1, right = 12, bottom = 1, top = 3, verticalBinning = 1, horizontalBinning = 1;
    int frames = 2;
};

// A literal with its zero bytes kept.
template <std::size_t N> QByteArray raw(const char (&text)[N])
{
    // N includes the literal's closing zero, which is dropped. Passing the literal without a
    // length would end the array at its first zero byte.
    return QByteArray(text, qsizetype(N - 1));
}

// The header is text with a few binary bytes, and the counts follow as bare floats. The caller
// must supply exactly width * height * frames values, because the totals in the header are
// computed from the layout and not from the vector.
QByteArray sifFile(const SifLayout &layout, const std::vector<float> &values)
{
    // With edges 1 to 8 and a binning of 2 this gives 4 pixels.
    const int width = (layout.right - layout.left + 1) / layout.horizontalBinning;
    const int height = (layout.top - layout.bottom + 1) / layout.verticalBinning;
    QByteArray text = "Andor Technology Multi-Channel File\n65538 1\n";
    const QByteArray model = "DV420_TEST";
    text += layout.version + raw(" 0 0 1 1600000000 -60 \x01 \x00 0 0.5 1 1 ") + QByteArray::number(model.size()) + "\n";
    text += model + " \n 1024 256 12\nC:\\x\\a b.sif \n";
    text += "65538 16\n" + QByteArray(16, '\x07') + "\n";
    text += raw("65538 \x01 \x02 \x03 \x00 0 0\n") + "65540 1 1 500 1 0 600 1200nm\n0 10\n0 SR303i\n";
    // These extra lines move the calibration further down, so its line number differs between the
    // two layouts.
    if (layout.newerLines)
        text += "65537 0 500 1200\n0 999 999\n\n65539 1 5 2000 0 0\n0 0 0 1000000\n0 0 0 2000\n0 0 0 2000\n1 1 0\n\n-1\n";
    text += "65538 0 1024 256 1024 256 1 1\n";
    text += raw("65539 \x02 \x00 \x01 \x00 \x01 \x00\n");
    text += layout.calibration + "\n0 1 0 0\n0 1 0 0\n433\n13\n13\n";
    if (layout.newerLines)
        text += "1\n";
    const QByteArray yLabel = "Counts";
    const QByteArray zLabel = "Pixel number";
    // Each label is preceded by its length and has no line end of its own, so the next length
    // follows directly: 10, Wavelength6, Counts12, Pixel number65541. Only the byte counts tell
    // where a label stops.
    text += QByteArray::number(layout.xLabel.size()) + "\n" + layout.xLabel + QByteArray::number(yLabel.size()) + "\n"
            + yLabel + QByteArray::number(zLabel.size()) + "\n" + zLabel;
    // With the defaults this line reads 65541 1 3 12 1 2 1 72 36, ending in the total number of
    // values and the number per frame. The refusal of sums that do not add up replaces this exact
    // text.
    text += "65541 " + QByteArray::number(layout.left) + " " + QByteArray::number(layout.top) + " "
            + QByteArray::number(layout.right) + " " + QByteArray::number(layout.bottom) + " "
            + QByteArray::number(layout.frames) + " 1 " + QByteArray::number(width * height * layout.frames) + " "
            + QByteArray::number(width * height) + "\n";
    text += "65538 " + QByteArray::number(layout.left) + " " + QByteArray::number(layout.top) + " "
            + QByteArray::number(layout.right) + " " + QByteArray::number(layout.bottom) + " "
            + QByteArray::number(layout.verticalBinning) + " " + QByteArray::number(layout.horizontalBinning) + " 0\n";
    // One line per frame. The unknown flag refusal searches for the last of these together with
    // the flag line after it.
    for (int f = 0; f < layout.frames; ++f)
        text += "         0\n";
    if (layout.newerLines)
        text += "0\n";
    text += QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(float)));
    // Three bytes follow the counts. The expected offset in the cut data refusal relies on that
    // number.
    text += "\n0\n";
    return text;
}

// Rises by 7 from 1000.5, so each position has its own value and a read that starts at the wrong
// place shows up. The half is exact in a float.
std::vector<float> sifCounts(int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(float(1000 + 7 * i) + 0.5f);
    return values;
}

} // namespace

class CameraFilesTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // A short write also aborts, since a truncated fixture could look like a file the reader ought
    // to refuse.
    QString writeFile(const QString &name, const QByteArray &contents)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }

    // Only builds the path. The callers check that the file exists and skip if it does not.
    static QString shared(const QString &name)
    {
        return QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/camera-files/") + name;
    }

    // An empty result means that no ReadError was thrown, so comparing with an expected message
    // also fails when the file was accepted. Exceptions of other types pass through.
    static QString failureOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const ReadError &error) {
            return QString::fromStdString(error.what());
        }
        return QString();
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Every data type of SPE 2.x with its calibration polynomial, pixels counted from 1.
    void speDataTypes_data()
    {
        // The number stored in the header at offset 108, which jumps from 3 to 8 for uint32.
        QTest::addColumn<int>("dataType");
        QTest::newRow("float32") << 0;
        QTest::newRow("int32") << 1;
        QTest::newRow("int16") << 2;
        QTest::newRow("uint16") << 3;
        QTest::newRow("uint32") << 8;
    }

    void speDataTypes()
    {
        QFETCH(int, dataType);
        SpeLayout layout;
        layout.dataType = std::int16_t(dataType);
        layout.polynomial = {500.0, 0.5, 0.001};
        const SpectrumSet set = readSet(writeFile(QStringLiteral("types.spe"), speFile(layout)));
        QCOMPARE(set.format, QStringLiteral("SPE 2.x"));
        QCOMPARE(set.axis, AxisKind::Wavelength);
        QCOMPARE(set.x.size(), std::size_t(12));
        QCOMPARE(set.x.front(), 500.501);          // 500 + 0.5 + 0.001
        QCOMPARE(set.x.back(), 500 + 6 + 0.144);   // p = 12
        QCOMPARE(set.spectra.size(), std::size_t(6));
        // Labels give frame and row, both counted from 1. Spectra are ordered by frame and then by
        // row, so index 5 is frame 2, row 3.
        QCOMPARE(set.spectra[0].label, QStringLiteral("1:1"));
        QCOMPARE(set.spectra[5].label, QStringLiteral("2:3"));
        for (int f = 0; f < 2; ++f)
            for (int r = 0; r < 3; ++r)
                for (int i = 0; i < 12; ++i)
                    QCOMPARE(set.spectra[std::size_t(3 * f + r)].y[std::size_t(i)], countAt(std::int16_t(dataType), f, r, i));
    }

    // A 3.0 footer: the wavelength mapping wins over the header, a reversed
    // axis is turned round with its counts, and a frame's metadata is skipped.
    void speFooterAxisAndStride()
    {
        SpeLayout layout;
        layout.height = 1;
        // This header polynomial would give an axis from 2 to 13, so the checks below fail if it
        // is used instead of the footer's mapping.
        layout.polynomial = {1.0, 1.0};
        QStringList wavelengths;
        // Steps of 0.125 are exact in binary and 17 digits carry a double through text unchanged.
        // The axis falls from 650 to 648.625.
        for (int i = 0; i < layout.width; ++i)
            wavelengths << QString::number(650.0 - 0.125 * i, 'g', 17);
        // 24 bytes of pixels plus 16 of padding make 40. A reader that ignored the stride would
        // look for the second frame at 4124 instead of 4140.
        const int stride = layout.width * 2 + 16;
        layout.frameStride = stride;
        layout.footer = speFooter(layout, wavelengths, stride);
        // The footer is read whatever a damaged version field holds.
        for (const float version : {3.0f, 0.0f, std::nanf(""), -7.5f, 2.5f}) {
            QByteArray bytes = speFile(layout);
            put<float>(bytes, 1992, version);
            const SpectrumSet set = readSet(writeFile(QStringLiteral("footer.spe"), bytes));
            QCOMPARE(set.format, QStringLiteral("SPE 3.0"));
            QCOMPARE(set.x.front(), 650.0 - 0.125 * 11);
            QCOMPARE(set.x.back(), 650.0);
            QCOMPARE(set.spectra.size(), std::size_t(2));
            QCOMPARE(set.spectra[1].label, QStringLiteral("2:1"));
            // After the reversal the first count belongs to the last detector pixel, 65111, and
            // the last count to the first pixel, 65100.
            QCOMPARE(set.spectra[1].y.front(), countAt(3, 1, 0, 11));
            QCOMPARE(set.spectra[1].y.back(), countAt(3, 1, 0, 0));
        }
    }

    // The maker's software's text reading of the real file.
    void realSpe3MatchesItsTextReading()
    {
        if (!QFile::exists(shared(QStringLiteral("Testfile_Single_SPE3.spe"))))
            QSKIP("the shared camera files are not here");
        const SpectrumSet set = readSet(shared(QStringLiteral("Testfile_Single_SPE3.spe")));
        QFile reference(shared(QStringLiteral("Testfile_Single_SPE3.txt")));
        QVERIFY(reference.open(QIODevice::ReadOnly));
        std::vector<double> x, y;
        for (const QByteArray &line : reference.readAll().split('\n')) {
            // value() gives an empty array where a column is absent, and that fails to convert, so
            // headings and blank lines drop out without a special case.
            const QList<QByteArray> parts = line.trimmed().split('\t');
            bool okX = false, okY = false;
            const double wavelength = parts.value(0).toDouble(&okX);
            const double count = parts.value(1).toDouble(&okY);
            if (parts.size() == 2 && okX && okY) {
                x.push_back(wavelength);
                y.push_back(count);
            }
        }
        // Guards the comparisons below, which would prove little if the reference text had yielded
        // few or no rows.
        QCOMPARE(x.size(), std::size_t(512));
        QCOMPARE(set.spectra.size(), std::size_t(1));
        QCOMPARE(set.spectra[0].label, QStringLiteral("1:1"));
        // Wavelengths must agree exactly, unlike the counts below.
        QCOMPARE(set.x, x);
        // The reading prints counts to one decimal.
        for (std::size_t i = 0; i < y.size(); ++i)
            QVERIFY2(std::fabs(set.spectra[0].y[i] - y[i]) <= 0.05 + 1e-9, qPrintable(QString::number(i)));
    }

    // Two layouts of different software versions, calibrated and not, binned.
    void sifVersions()
    {
        SifLayout newer;
        // 72 values are 12 pixels by 3 rows by 2 frames.
        const SpectrumSet calibrated = readSet(writeFile(QStringLiteral("newer.sif"), sifFile(newer, sifCounts(72))));
        QCOMPARE(calibrated.format, QStringLiteral("SIF 65567"));
        QCOMPARE(calibrated.axis, AxisKind::Wavelength);
        QCOMPARE(calibrated.spectra.size(), std::size_t(6));
        QCOMPARE(calibrated.spectra[4].label, QStringLiteral("2:2"));
        // 400.5 + 0.25 p - 1e-5 p^2 + 2e-9 p^3 at p = 1 and 12.
        QCOMPARE(calibrated.x.front(), 400.5 + 0.25 - 1e-5 + 2e-9);
        QCOMPARE(calibrated.x.back(), 400.5 + 3.0 - 1.44e-3 + 3.456e-6);
        // Spectrum 4 starts after four rows of 12, at value 48, which is 1336.5.
        QCOMPARE(calibrated.spectra[4].y.front(), 1000 + 7 * 48 + 0.5);

        // Binning by 2 in both directions turns 8 by 4 detector pixels into 4 by 2, and three
        // frames of that need 24 values.
        SifLayout older;
        older.version = "65564";
        older.newerLines = false;
        older.calibration = "0 1 0 0";
        older.xLabel = "Pixel number";
        older.right = 8;
        older.top = 4;
        older.verticalBinning = 2;
        older.horizontalBinning = 2;
        older.frames = 3;
        const SpectrumSet image = readSet(writeFile(QStringLiteral("older.sif"), sifFile(older, sifCounts(24))));
        QCOMPARE(image.format, QStringLiteral("SIF 65564"));
        QCOMPARE(image.axis, AxisKind::Pixel);
        // The pixel axis counts binned pixels, 1 to 4, and not the 8 detector pixels beneath them.
        QCOMPARE(image.x, (std::vector<double>{1, 2, 3, 4}));
        QCOMPARE(image.spectra.size(), std::size_t(6));
        QCOMPARE(image.spectra[5].label, QStringLiteral("3:2"));
        QCOMPARE(image.spectra[5].y.back(), 1000 + 7 * 23 + 0.5);
    }

    // A sub-image that starts at detector pixel 101 puts its first wavelength
    // at the calibration's value there, not at pixel 1's.
    void sifSubImageStartsAtItsLeftEdge()
    {
        SifLayout layout;
        layout.left = 101;
        layout.right = 112;
        layout.frames = 1;
        // 36 values are 12 pixels by 3 rows in one frame.
        const SpectrumSet set = readSet(writeFile(QStringLiteral("shifted.sif"), sifFile(layout, sifCounts(36))));
        QCOMPARE(set.x.size(), std::size_t(12));
        // 400.5 + 0.25 p - 1e-5 p^2 + 2e-9 p^3 at p = 101 and 112, by hand.
        QCOMPARE(set.x.front(), 425.650050602);
        // Counting from pixel 1 instead would make the axis start near 400.75, about 25 nm too
        // low.
        QCOMPARE(set.x.back(), 428.377369856);
    }

    // Every real file is read, or refused with its name and the reason.
    void realSifFiles_data()
    {
        QTest::addColumn<QString>("name");
        // Frames times rows, so an image of 256 rows in one frame counts as 256 spectra.
        QTest::addColumn<int>("spectra");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("firstCoefficient"); // the calibration's c0, or 0 for a pixel axis
        QTest::newRow("kinetic series") << "Andor_kinetic.sif" << 100 << 1024 << 452.337739116299;
        QTest::newRow("raman") << "DD58_785_1_Fe2O3_5x10s.sif" << 1 << 1024 << 789.727670804109;
        QTest::newRow("with background") << "cli-0.sif" << 1 << 1024 << 586.168707875138;
        QTest::newRow("uncalibrated image") << "sample-test.sif" << 256 << 256 << 0.0;
        QTest::newRow("twenty frames") << "sample-measurement.sif" << 20 << 1024 << 529.93812442523;
    }

    void realSifFiles()
    {
        QFETCH(QString, name);
        QFETCH(int, spectra);
        QFETCH(int, pixels);
        QFETCH(double, firstCoefficient);
        if (!QFile::exists(shared(name)))
            QSKIP("the shared camera files are not here");
        const SpectrumSet set = readSet(shared(name));
        QCOMPARE(int(set.spectra.size()), spectra);
        QCOMPARE(int(set.x.size()), pixels);
        if (firstCoefficient == 0) {
            QCOMPARE(set.axis, AxisKind::Pixel);
            QCOMPARE(set.x.front(), 1.0);
        } else {
            QCOMPARE(set.axis, AxisKind::Wavelength);
            // Pixel 1: within a few hundredths of c0 + c1.
            QVERIFY2(std::fabs(set.x.front() - firstCoefficient) < 0.5, qPrintable(QString::number(set.x.front())));
        }
        // Catches data that were read as nothing but zeros. Absolute values stop negative counts
        // from cancelling, and a NaN makes the sum NaN, which fails the comparison as well.
        double total = 0;
        for (const LabelledSpectrum &spectrum : set.spectra)
            for (double count : spectrum.y)
                total += std::fabs(count);
        QVERIFY(total > 0);
    }

    void selections()
    {
        SpeLayout layout;
        layout.height = 5;
        layout.frames = 3;
        const QString path = writeFile(QStringLiteral("select.spe"), speFile(layout));
        SetOptions options;
        options.frames = parseRange(QStringLiteral("2-3"));
        options.rows = parseRange(QStringLiteral("2-4"));
        // Rows 2 to 4 in groups of two leave row 4 by itself. It is kept as a shorter group with
        // the label of a single row, as the labels below show.
        options.binRows = 2;
        const SpectrumSet set = readSet(path, options);
        QCOMPARE(set.axis, AxisKind::Pixel);
        QStringList labels;
        for (const LabelledSpectrum &spectrum : set.spectra)
            labels << spectrum.label;
        // The first binned count at pixel 5 is 65115 + 65125 = 130240. That is beyond uint16, so
        // sums must be formed in a wider type than the file's.
        QCOMPARE(labels, (QStringList{"2:2-3", "2:4", "3:2-3", "3:4"}));
        // Frame 2 (index 1), rows 2 and 3 (indices 1, 2), pixel 5.
        QCOMPARE(set.spectra[0].y[5], countAt(3, 1, 1, 5) + countAt(3, 1, 2, 5));
        QCOMPARE(set.spectra[3].y[5], countAt(3, 2, 3, 5));

        // Starts afresh so that the row range and binning above do not carry over into this check.
        options = SetOptions();
        options.frames = parseRange(QStringLiteral("4-9"));
        QCOMPARE(failureOf([&] { readSet(path, options); }), QStringLiteral("--frames 4-9: select.spe holds 3 frames"));
        // A range running backwards, one starting at 0 and one that is not a number each give a
        // result that tests as false.
        QVERIFY(!parseRange(QStringLiteral("3-2")));
        QVERIFY(!parseRange(QStringLiteral("0-2")));
        QVERIFY(!parseRange(QStringLiteral("a")));
    }

    void textColumnsAndUnits()
    {
        QByteArray text = "# wavelength in angstrom\nlambda,a,b,c\n";
        // 4000 to 4055 angstrom divided by ten is 400.0 to 405.5 nm, the unit in which the axis is
        // returned.
        for (int i = 0; i < 12; ++i)
            text += QByteArray::number(4000 + 5 * i) + "," + QByteArray::number(i) + "," + QByteArray::number(2 * i) + ","
                    + QByteArray::number(3 * i) + "\n";
        SetOptions options;
        options.unit = AxisUnit::Angstrom;
        const SpectrumSet set = readSet(writeFile(QStringLiteral("columns.csv"), text), options);
        QCOMPARE(set.spectra.size(), std::size_t(3));
        // A text spectrum is labelled with its column in the file, counted from 1. The wavelength
        // takes column 1, so index 2 is column 4 and the reader's column 3 below is index 1.
        QCOMPARE(set.spectra[2].label, QStringLiteral("4"));
        QCOMPARE(set.spectra[2].y[11], 33.0);
        QCOMPARE(set.x.front(), 400.0);
        QCOMPARE(set.x.back(), 405.5);
        // The single-spectrum reader takes its one column from the same rows.
        QCOMPARE(MeasuredSpectrum::read(dir.filePath(QStringLiteral("columns.csv")), 3).y, set.spectra[1].y);

        // Wavelengths of 0.500 to 0.511 micrometres must come back multiplied by a thousand. The
        // other options are still at their defaults.
        options.unit = AxisUnit::Micrometre;
        QByteArray micro;
        for (int i = 0; i < 12; ++i)
            micro += "0." + QByteArray::number(500 + i) + " " + QByteArray::number(i) + "\n";
        QCOMPARE(readSet(writeFile(QStringLiteral("micro.txt"), micro), options).x.back(), 511.0);
    }

    // The single-spectrum entry point: a camera file of one spectrum opens
    // like a text export; one of several is refused, naming how to choose.
    void singleSpectrumEntryPoint()
    {
        SpeLayout layout;
        layout.height = 1;
        layout.frames = 1;
        layout.polynomial = {500.0, 0.5};
        const QString one = writeFile(QStringLiteral("one.spe"), speFile(layout));
        const Spectrum spectrum = MeasuredSpectrum::read(one);
        QCOMPARE(spectrum.x.front(), 500.5);
        QCOMPARE(spectrum.y.back(), countAt(3, 0, 0, 11));

        // The same layout with three frames of one row holds three spectra, so read can no longer
        // tell which one is meant.
        layout.frames = 3;
        const QString three = writeFile(QStringLiteral("three.spe"), speFile(layout));
        QCOMPARE(failureOf([&] { MeasuredSpectrum::read(three); }),
                 QStringLiteral("three.spe holds 3 spectra; a single fit takes one (choose it with --rows and --frames, "
                                "or fit them all with --spectra all)"));
        SetOptions second;
        second.frames = parseRange(QStringLiteral("2"));
        // Naming frame 2 leaves one spectrum, and its first count is 65100. The column argument
        // makes no difference to this result.
        QCOMPARE(readOne(three, 2, second).y.front(), countAt(3, 1, 0, 0));

        layout.polynomial.clear();
        const QString uncalibrated = writeFile(QStringLiteral("pixels.spe"), speFile(layout));
        // A unit makes sense only for wavelengths, so asking for one on a pixel axis is refused.
        // The options still pick frame 2, so the number of spectra gives no reason to refuse.
        second.unit = AxisUnit::Angstrom;
        QCOMPARE(failureOf([&] { readOne(uncalibrated, 2, second); }),
                 QStringLiteral("pixels.spe carries no wavelength calibration: its axis is in pixels"));
    }

    void framePerRowText()
    {
        // The plain Wavelength line also has six numbers and is a decoy: the expected axis comes
        // from the HRes line. Line ends are mixed between LF and CRLF.
        QByteArray text = "Acq. time (s): 1\nAccumulations: 2\nWavelength: 1 2 3 4 5 6\nHRes Wavelength:\t"
                          "500.1\t500.2\t500.3\t500.4\t500.5\t500.6\r\nRaw Intensity:\r\n";
        // Each row is one frame. Its first value is ten times the frame index and its last is the
        // index itself, so rows read in the wrong order or cut short would show.
        for (int f = 0; f < 4; ++f)
            text += QByteArray::number(10 * f) + "\t11\t12\t13\t14\t" + QByteArray::number(f) + "\r\n";
        text += "\r\nEnd\r\n";
        const SpectrumSet set = readSet(writeFile(QStringLiteral("frames.txt"), text));
        QCOMPARE(set.x, (std::vector<double>{500.1, 500.2, 500.3, 500.4, 500.5, 500.6}));
        QCOMPARE(set.spectra.size(), std::size_t(4));
        QCOMPARE(set.spectra[3].label, QStringLiteral("4:1"));
        QCOMPARE(set.spectra[3].y, (std::vector<double>{30, 11, 12, 13, 14, 3}));
    }

    // Broken and hostile headers: refused by name, never allocated.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message");
        SpeLayout layout;
        // The header is changed after the file is built, so it promises far more data than follow.
        // The product of these sizes does not fit in 32 bits, and the check has to be made with
        // wider numbers.
        QByteArray huge = speFile(layout);
        put<std::int32_t>(huge, 1446, 2000000000);
        put<std::uint16_t>(huge, 42, 65535);
        QTest::newRow("SPE claims 1e14 pixels") << huge
            << "bad.bin cannot be read: its header claims 2000000000 frames of 65535 x 3 uint16 pixels, more than the file holds";
        QByteArray type = speFile(layout);
        put<std::int16_t>(type, 108, 5);
        QTest::newRow("SPE unknown type") << type
            << "bad.bin cannot be read: its data type 5 is not one of float32 (0), int32 (1), int16 (2), uint16 (3), uint32 (8)";
        QByteArray footer = speFile(layout);
        put<float>(footer, 1992, 3.0f);
        // 2 to the power 40 is 1099511627776, the offset quoted in the message.
        put<std::uint64_t>(footer, 678, std::uint64_t(1) << 40);
        QTest::newRow("SPE footer outside") << footer
            << "bad.bin cannot be read: its header places the XML footer at byte 1099511627776, outside the file";
        SifLayout sif;
        const QByteArray good = sifFile(sif, sifCounts(72));
        // The counts take 72 * 4 = 288 bytes and three more bytes follow, so they begin 291 bytes
        // before the end of the whole file. Cutting 100 bytes removes those three and 97 bytes of
        // counts.
        QTest::newRow("SIF cut in the data") << good.left(good.size() - 100)
            << "bad.bin cannot be read: it ends before the frames (288 bytes at byte " + QString::number(good.size() - 291)
                   + " of " + QString::number(good.size() - 100) + ")";
        QTest::newRow("SIF cut in the header") << good.left(300)
            << "bad.bin cannot be read: it ends or runs on without a line end where the calibration should be";
        QByteArray flag = good;
        // The pattern matches only the last frame line with the flag line after it, because a
        // frame line followed by another has spaces in between.
        flag.replace("         0\n0\n", "         0\n3\n");
        QTest::newRow("SIF unknown flag") << flag
            << "bad.bin cannot be read: it marks further per-frame information (3), which is not understood";
        SifLayout halfNumbers;
        // The third coefficient is not a number, and the line is refused as a whole instead of
        // being used up to that point.
        halfNumbers.calibration = "400.5 0.25 -1s-05 2e-09";
        QTest::newRow("SIF calibration half numbers") << sifFile(halfNumbers, sifCounts(72))
            << "bad.bin cannot be read: it ends or runs on without a line end where the calibration should be";
        SifLayout negative;
        // At pixel 1 this gives -10 + 0.25 = -9.75.
        negative.calibration = "-10 0.25 0 0";
        QTest::newRow("SIF wavelengths below zero") << sifFile(negative, sifCounts(72))
            << "bad.bin cannot be read: its wavelength calibration gives -9.75 nm at its first pixel; wavelengths are above 0";
        QByteArray sums = good;
        // The pattern has to match the line written by sifFile for the default layout. If either
        // changes alone, nothing is replaced and the file is read without complaint.
        sums.replace("65541 1 3 12 1 2 1 72 36", "65541 1 3 12 1 2 1 99999999999 36");
        QTest::newRow("SIF sums") << sums
            << "bad.bin cannot be read: its image structure does not add up: 2 frames of 36 values, 99999999999 in all, for 12 x 3 pixels";
    }

    // Counts that wrap round to the stated total are refused before any
    // frame is allocated.
    void sifCountsThatOverflow()
    {
        // An empty result is taken to mean that the real file is not there to build on.
        const QByteArray crafted = craftedKineticSif(shared(QStringLiteral("Andor_kinetic.sif")));
        if (crafted.isEmpty())
            QSKIP("the shared camera files are not here");
        const QString path = writeFile(QStringLiteral("crafted.sif"), crafted);
        // 1048576 * 1048576 is 2 to the power 40, and times 16777216 frames it is 2 to the power
        // 64. In 64-bit arithmetic that wraps to 0, exactly the stated total, so comparing the
        // plain product with the total would let the file through.
        QCOMPARE(failureOf([&] { readSet(path); }),
                 QStringLiteral("crafted.sif cannot be read: its image structure does not add up: 16777216 frames of "
                                "1099511627776 values, 0 in all, for 1048576 x 1048576 pixels"));
    }

    void refusals()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        // The name ends in neither spe nor sif, yet the messages expected are those of the two
        // formats, so the format has to be recognised from the contents.
        const QString path = writeFile(QStringLiteral("bad.bin"), contents);
        QCOMPARE(failureOf([&] { readSet(path); }), message);
    }
};

QTEST_GUILESS_MAIN(CameraFilesTest)
#include "test_camera_files.moc"
