#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <vector>

class Graph;
class QPainter;

// Pictures of graphs as files: what the widgets show, drawn by the graphs'
// own painting at a size of the user's choice.
namespace GraphExport {

enum class Format { Png, Svg, Pdf };

struct Picture
{
    const Graph *graph = nullptr;
    QString caption; // drawn above the graph
};

struct Settings
{
    QString fileName;
    Format format = Format::Png;
    QSize pixels{1600, 1000};                  // PNG and SVG
    QPageSize page{QPageSize::A4};             // PDF
    QPageLayout::Orientation orientation = QPageLayout::Landscape;
};

// The format a file name asks for by its suffix; PNG when it names none.
Format formatOf(const QString &fileName);
QString suffixOf(Format format);
// The file name with the suffix of the format, replacing a known one.
QString withSuffix(const QString &fileName, Format format);

// Lays the pictures out in a grid (one alone, otherwise two columns) with
// their captions, filling the given size.
void paint(QPainter &painter, const QSizeF &size, const std::vector<Picture> &pictures);

// Writes the file in full or not at all. Returns an error text that names
// the file, or an empty text when it was written.
QString write(const Settings &settings, const std::vector<Picture> &pictures);

} // namespace GraphExport
