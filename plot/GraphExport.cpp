/*
 * Lays out one or more captioned graphs on a white picture and saves it as PNG, SVG or PDF. The
 * exported write checks the settings, has the encoder for the chosen format build the complete
 * file in memory, and only then hands the bytes to WholeFile. Each encoder opens its own paint
 * device and calls the same paint function, so the arrangement of cells does not depend on the
 * format. Errors travel back as message text, and an empty string means success.
 */
#include "GraphExport.h"

#include "WholeFile.h"
#include "Graph.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cmath>

namespace GraphExport {

namespace {

// Space between neighbouring cells in painter units; none is added at the outer edges.
constexpr double cellGap = 12.0;
// 96 dots per inch, as on the usual screen, so text keeps its size
// relative to the graph in every format.
constexpr int screenDpi = 96;
// 96 dots per inch divided by 0.0254 metres per inch is 3779.5, rounded up.
constexpr int dotsPerMeter = 3780;

QFont captionFont(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

// The caption takes a strip one and a half text lines high, and the graph gets the rest of the
// cell. Each part has its own save and restore, so the bold font and the shifted origin do not
// leak into the graph or the next cell.
void paintCell(QPainter &painter, const QRectF &cell, const Picture &picture)
{
    painter.save();
    painter.translate(cell.topLeft());
    painter.setFont(captionFont(painter.font()));
    // Measuring against the painter's device makes the strip height fit the resolution the text is
    // drawn at.
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double captionHeight = std::ceil(metrics.height() * 1.5);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, cell.width(), captionHeight), Qt::AlignCenter, picture.caption);
    painter.restore();

    painter.save();
    painter.translate(cell.left(), cell.top() + captionHeight);
    // A picture without a graph still keeps its cell and caption.
    if (picture.graph)
        picture.graph->renderDetailed(painter, QSizeF(cell.width(), cell.height() - captionHeight));
    painter.restore();
}

QString writeBytes(const QString &fileName, const QByteArray &bytes)
{
    QString reason;
    if (WholeFile::write(fileName, bytes, &reason) != WholeFile::Result::Written)
        return QStringLiteral("Could not write %1: %2").arg(QFileInfo(fileName).absoluteFilePath(), reason);
    return QString();
}

QByteArray pngBytes(const Settings &settings, const std::vector<Picture> &pictures)
{
    QImage image(settings.pixels, QImage::Format_RGB32);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // An image that could not be allocated is null and cannot be painted on; the empty array lets
    // write report it.
    if (image.isNull())
        return QByteArray();
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is encoded.
        QPainter painter(&image);
        paint(painter, QSizeF(settings.pixels), pictures);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString titleOf(const std::vector<Picture> &pictures)
{
    return pictures.size() == 1 ? pictures.front().caption : QStringLiteral("Glimmerline graphs");
}

QByteArray svgBytes(const Settings &settings, const std::vector<Picture> &pictures)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(settings.pixels);
    // With the view box equal to the size, one drawing unit is one pixel.
    generator.setViewBox(QRect(QPoint(0, 0), settings.pixels));
    generator.setResolution(screenDpi);
    generator.setTitle(titleOf(pictures));
    {
        // The generator finishes its output when the painter ends, so the block must close before
        // bytes is returned.
        QPainter painter(&generator);
        painter.fillRect(QRect(QPoint(0, 0), settings.pixels), Qt::white);
        paint(painter, QSizeF(settings.pixels), pictures);
    }
    return bytes;
}

QByteArray pdfBytes(const Settings &settings, const std::vector<Picture> &pictures)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(settings.page, settings.orientation, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
        writer.setResolution(screenDpi);
        writer.setCreator(QStringLiteral("Glimmerline"));
        writer.setTitle(titleOf(pictures));
        // Declared after the writer, the painter is destroyed first, which completes the document
        // while the writer and buffer still exist.
        QPainter painter(&writer);
        // The size is the area inside the margins in dots, so layout and resolution must be set
        // before. A4 portrait leaves 190 mm, about 718 dots.
        paint(painter, QSizeF(writer.width(), writer.height()), pictures);
    }
    return bytes;
}

} // namespace

Format formatOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("svg"))
        return Format::Svg;
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    // Any other suffix, or none, counts as PNG.
    return Format::Png;
}

QString suffixOf(Format format)
{
    switch (format) {
    case Format::Svg:
        return QStringLiteral("svg");
    case Format::Pdf:
        return QStringLiteral("pdf");
    case Format::Png:
        break;
    }
    return QStringLiteral("png");
}

QString withSuffix(const QString &fileName, Format format)
{
    if (fileName.isEmpty())
        return fileName;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    QString base = fileName;
    // Only a known picture suffix is replaced, together with its dot: for SVG, "run.PNG" becomes
    // "run.svg", while "run.2" becomes "run.2.svg".
    if (suffix == QLatin1String("png") || suffix == QLatin1String("svg") || suffix == QLatin1String("pdf"))
        base.chop(suffix.size() + 1);
    return base + QLatin1Char('.') + suffixOf(format);
}

void paint(QPainter &painter, const QSizeF &size, const std::vector<Picture> &pictures)
{
    if (pictures.empty())
        return;
    const int columns = pictures.size() == 1 ? 1 : 2;
    // Rounds up, so five pictures in two columns give (5 + 1) / 2 = 3 rows, with the last cell
    // left blank.
    const int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
    // A width of 812 with two columns gives cells of 400, the second starting at 412.
    const double cellWidth = (size.width() - cellGap * (columns - 1)) / columns;
    const double cellHeight = (size.height() - cellGap * (rows - 1)) / rows;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const int row = static_cast<int>(i) / columns;
        const int column = static_cast<int>(i) % columns;
        paintCell(painter,
                  QRectF(column * (cellWidth + cellGap), row * (cellHeight + cellGap), cellWidth, cellHeight),
                  pictures[i]);
    }
}

QString write(const Settings &settings, const std::vector<Picture> &pictures)
{
    if (settings.fileName.isEmpty())
        return QStringLiteral("No file name given for the picture.");
    // PDF takes its size from the page, so the pixel size is not checked for it.
    if (settings.format != Format::Pdf && (settings.pixels.width() < 1 || settings.pixels.height() < 1))
        return QStringLiteral("The picture size %1 x %2 is empty.")
            .arg(settings.pixels.width())
            .arg(settings.pixels.height());
    switch (settings.format) {
    case Format::Svg:
        return writeBytes(settings.fileName, svgBytes(settings, pictures));
    case Format::Pdf:
        return writeBytes(settings.fileName, pdfBytes(settings, pictures));
    case Format::Png:
        break;
    }
    const QByteArray png = pngBytes(settings, pictures);
    if (png.isEmpty())
        return QStringLiteral("Not enough memory for a picture of %1 x %2 pixels.")
            .arg(settings.pixels.width())
            .arg(settings.pixels.height());
    return writeBytes(settings.fileName, png);
}

} // namespace GraphExport
