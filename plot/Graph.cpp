#include "Graph.h"

#include "SpectrumFile.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QFontMetricsF>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Room kept right of and below the plot area for the axis labels.
constexpr double labelRoom = 35.0;
// A point must lie this far inside the x range to be drawn, so the points on
// the range's ends are left out.
constexpr double insideMargin = 1e-15;
constexpr int gridDivisions = 16;
constexpr double labelDrop = 15.0;

bool usableLimit(double value)
{
    return std::isfinite(value) && value >= 0.0;
}

// Applies one axis's unordered pair: the larger value is the upper limit and
// a value that is negative (or not finite) leaves its limit alone.
void applyPair(double v1, double v2, double &lower, double &upper)
{
    const double low = v2 > v1 ? v1 : v2;
    const double high = v2 > v1 ? v2 : v1;
    if (usableLimit(low))
        lower = low;
    if (usableLimit(high))
        upper = high;
}

// The joint extent of curves that are a graph's data: the widest x range
// and the lowest and highest y of any of them.
SpectrumFile::Extent curvesExtent(const std::vector<PlotCurve> &curves)
{
    SpectrumFile::Extent range{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const PlotCurve &curve : curves) {
        if (curve.x.empty() || curve.y.empty())
            continue;
        range.xMin = std::min(range.xMin, curve.x.front());
        range.xMax = std::max(range.xMax, curve.x.back());
        for (double y : curve.y) {
            if (!std::isfinite(y))
                continue;
            range.yMin = std::min(range.yMin, y);
            range.yMax = std::max(range.yMax, y);
        }
    }
    if (range.yMin > range.yMax)
        range.yMin = range.yMax = 0.0;
    return range;
}

} // namespace

double GraphGeometry::pixelY(double y) const
{
    if (y > yMax)
        return top;
    if (y < yMin)
        return top + height;
    // A flat y range has no scale; its points go on the middle line.
    if (yMax == yMin)
        return top + height / 2.0;
    return top + height - height * (y - yMin) / (yMax - yMin);
}

QPointF GraphGeometry::toPixel(double x, double y) const
{
    return QPointF(left + (x - xMin) / (xMax - xMin) * width, pixelY(y));
}

QPointF GraphGeometry::toData(const QPointF &pixel) const
{
    return QPointF(xMin + (pixel.x() - left) / width * (xMax - xMin),
                   yMax - (pixel.y() - top) / height * (yMax - yMin));
}

Graph::Graph(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(400, 250);
    // The pointer readout needs moves without a pressed button too.
    setMouseTracking(true);
}

GraphGeometry Graph::geometry() const
{
    return {leftMargin, topMargin, plotWidth, plotHeight, xMin, xMax, yMin, yMax};
}

GraphGeometry Graph::geometryAt(const QSizeF &size) const
{
    return {leftMargin, topMargin, size.width() - labelRoom, size.height() - labelRoom, xMin, xMax, yMin, yMax};
}

QRectF Graph::plotArea() const
{
    return geometry().plotArea();
}

QPointF Graph::dataToPixel(double x, double y) const
{
    return geometry().toPixel(x, y);
}

QPointF Graph::pixelToData(const QPointF &pixel) const
{
    return geometry().toData(pixel);
}

std::vector<AxisLabel> Graph::axisLabels() const
{
    return axisLabelsFor(geometry());
}

std::vector<AxisLabel> Graph::axisLabelsFor(const GraphGeometry &frame) const
{
    const double L = frame.left;
    const double T = frame.top;
    const double W = frame.width;
    const double H = frame.height;
    const int baseline = static_cast<int>(T + H + labelDrop);

    std::vector<AxisLabel> labels;
    for (int i = 2; i < gridDivisions; i += 2) {
        const double value = frame.xMin + (i / double(gridDivisions)) * (frame.xMax - frame.xMin);
        const int x = static_cast<int>(L + i * W / gridDivisions);
        labels.push_back({QPoint(x, baseline), QString::number(value, 'f', 1)});
    }
    if (dataLoaded) {
        labels.push_back({QPoint(static_cast<int>(L), baseline), QString::number(frame.xMin, 'g', 3)});
        // The right label starts at W + 5, left of the plot's right edge,
        // so that it stays inside the widget.
        labels.push_back({QPoint(static_cast<int>(W + 5), baseline), QString::number(frame.xMax, 'g', 3)});
    }
    return labels;
}

std::vector<QPointF> Graph::curvePoints() const
{
    return curvePointsFor(geometry());
}

std::vector<QPointF> Graph::curvePointsFor(const GraphGeometry &frame) const
{
    std::vector<QPointF> points;
    if (!dataLoaded)
        return points;
    points.emplace_back(frame.left, frame.top + frame.height);
    for (std::size_t i = 0; i < xValues.size(); ++i) {
        const double x = xValues[i];
        if (x - frame.xMin >= insideMargin && frame.xMax - x >= insideMargin)
            points.push_back(frame.toPixel(x, yValues[i]));
    }
    return points;
}

void Graph::paintContent(QPainter &painter, const GraphGeometry &frame) const
{
    const double L = frame.left;
    const double T = frame.top;
    const double W = frame.width;
    const double H = frame.height;

    painter.fillRect(QRect(static_cast<int>(L), static_cast<int>(T), static_cast<int>(W),
                           static_cast<int>(H)),
                     QColor(0xff, 0xff, 0xff));

    painter.setPen(QPen(QColor(0, 0, 0)));
    for (int i = 1; i < gridDivisions; ++i) {
        const double x = L + i * W / gridDivisions;
        painter.drawLine(QLineF(x, T, x, T + H));
    }
    for (int i = 1; i < gridDivisions; ++i) {
        const double y = T + i * H / gridDivisions;
        painter.drawLine(QLineF(L, y, L + W, y));
    }
    painter.drawLine(QLineF(L, T, L, T + H));
    painter.drawLine(QLineF(L, T + H, L + W, T + H));
    painter.drawLine(QLineF(L, T, L + W, T));
    painter.drawLine(QLineF(L + W, T, L + W, T + H));

    for (const AxisLabel &label : axisLabelsFor(frame))
        painter.drawText(QPointF(label.position), label.text);

    if (dataLoaded) {
        painter.setPen(QPen(QColor(0, 0, 0xff)));
        const std::vector<QPointF> points = curvePointsFor(frame);
        for (std::size_t i = 1; i < points.size(); ++i)
            painter.drawLine(QLineF(points[i - 1], points[i]));
        paintExtraCurves(painter, frame);
        paintLegend(painter, frame);
    }
}

void Graph::paintExtraCurves(QPainter &painter, const GraphGeometry &frame) const
{
    if (curves.empty() || !(frame.xMax > frame.xMin))
        return;
    painter.save();
    painter.setClipRect(frame.plotArea());
    for (const PlotCurve &curve : curves) {
        const std::size_t count = std::min(curve.x.size(), curve.y.size());
        // The visible points and one neighbour on each side, so the curve
        // runs on to the plot's edges.
        const auto first = std::lower_bound(curve.x.begin(), curve.x.begin() + count, frame.xMin);
        const auto last = std::upper_bound(first, curve.x.begin() + count, frame.xMax);
        const std::size_t begin = first == curve.x.begin() ? 0 : std::size_t(first - curve.x.begin()) - 1;
        const std::size_t end = std::min(count, std::size_t(last - curve.x.begin()) + 1);
        QPolygonF line;
        for (std::size_t i = begin; i < end; ++i)
            if (std::isfinite(curve.x[i]) && std::isfinite(curve.y[i]))
                line << frame.toPixel(curve.x[i], curve.y[i]);
        painter.setPen(QPen(curve.colour));
        painter.drawPolyline(line);
    }
    painter.restore();
}

void Graph::paintLegend(QPainter &painter, const GraphGeometry &frame) const
{
    std::vector<std::pair<QString, QColor>> entries;
    if (!ownCurveLabel.isEmpty() && !xValues.empty() && !curves.empty())
        entries.emplace_back(ownCurveLabel, QColor(0, 0, 0xff));
    for (const PlotCurve &curve : curves)
        if (!curve.label.isEmpty())
            entries.emplace_back(curve.label, curve.colour);
    if (entries.empty())
        return;

    const QFontMetricsF metrics(painter.font(), painter.device());
    constexpr double padding = 6.0;
    constexpr double sampleLength = 24.0;
    double textWidth = 0.0;
    for (const auto &entry : entries)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(entry.first));
    const double rowHeight = metrics.height();
    const QSizeF box(padding * 3 + sampleLength + textWidth, padding * 2 + rowHeight * entries.size());
    if (box.width() + 2 * padding > frame.width || box.height() + 2 * padding > frame.height)
        return;

    const QRectF area(frame.left + frame.width - box.width() - padding, frame.top + padding, box.width(),
                      box.height());
    painter.save();
    painter.setPen(QPen(QColor(0, 0, 0)));
    painter.setBrush(QColor(0xff, 0xff, 0xff));
    painter.drawRect(area);
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const double middle = area.top() + padding + rowHeight * (row + 0.5);
        QPen sample(entries[row].second);
        sample.setWidthF(2.0);
        painter.setPen(sample);
        painter.drawLine(QLineF(area.left() + padding, middle, area.left() + padding + sampleLength, middle));
        painter.setPen(QPen(QColor(0, 0, 0)));
        painter.drawText(QPointF(area.left() + 2 * padding + sampleLength,
                                 middle - rowHeight / 2.0 + metrics.ascent()),
                         entries[row].first);
    }
    painter.restore();
}

void Graph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintContent(painter, geometry());
    if (dataLoaded)
        plotted = true;

    if (dragging) {
        // The band takes the curve's pen once data is drawn.
        painter.setPen(QPen(dataLoaded ? QColor(0, 0, 0xff) : QColor(0, 0, 0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(pressX, pressY, currentX - pressX, currentY - pressY));
    }
}

void Graph::render(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    paintContent(painter, geometryAt(size));
    painter.restore();
}

void Graph::setExtraCurves(std::vector<PlotCurve> newCurves)
{
    curves = std::move(newCurves);
    repaint();
}

void Graph::setOwnCurveLabel(const QString &label)
{
    ownCurveLabel = label;
    repaint();
}

void Graph::showCurves(std::vector<PlotCurve> newCurves)
{
    dataLoaded = true;
    curvesAreData = true;
    fileName.clear();
    xValues.clear();
    yValues.clear();
    curves = std::move(newCurves);
    if (hasExtent())
        computeRange();
    logLimits();
    repaint();
}

bool Graph::hasExtent() const
{
    if (!curvesAreData)
        return !xValues.empty();
    return std::any_of(curves.begin(), curves.end(),
                       [](const PlotCurve &curve) { return !curve.x.empty() && !curve.y.empty(); });
}

QString Graph::readoutText(double x, double y)
{
    return QStringLiteral("λ = %1 nm   I = %2").arg(x, 0, 'f', 2).arg(y, 0, 'e', 3);
}

void Graph::updateReadout(const QPointF &position)
{
    const QRectF area = plotArea();
    const bool inside = position.x() > area.left() && position.x() < area.right() && position.y() > area.top()
                        && position.y() < area.bottom();
    if (plotted && inside) {
        const QPointF data = pixelToData(position);
        readoutShown = true;
        emit pointerReadout(readoutText(data.x(), data.y()));
    } else if (readoutShown) {
        readoutShown = false;
        emit pointerReadout(QString());
    }
}

void Graph::leaveEvent(QEvent *event)
{
    if (readoutShown) {
        readoutShown = false;
        emit pointerReadout(QString());
    }
    QWidget::leaveEvent(event);
}

void Graph::loadFile(QString newFileName)
{
    dataLoaded = true;
    curvesAreData = false;
    fileName = newFileName;
    readData();
    repaint();
}

void Graph::readData()
{
    SpectrumFile::Data data = SpectrumFile::read(fileName);
    if (!data.error.isEmpty())
        emit debugPanel(data.error);
    xValues = std::move(data.x);
    yValues = std::move(data.y);

    // Without a single pair there is no extent to show: keep the view.
    if (!xValues.empty())
        computeRange();
    logLimits();
}

void Graph::computeRange()
{
    const SpectrumFile::Extent range = curvesAreData ? curvesExtent(curves) : SpectrumFile::extent({xValues, yValues, {}});
    xMin = range.xMin;
    xMax = range.xMax;
    yMin = range.yMin;
    yMax = range.yMax;
}

void Graph::logLimits()
{
    emit debugPanel(SpectrumFile::limitsLine(yMax, yMin));
}

void Graph::setLimits(double x1, double x2, double y1, double y2)
{
    applyPair(x1, x2, xMin, xMax);
    applyPair(y1, y2, yMin, yMax);
    logLimits();
    repaint();
}

void Graph::restoreOriginal()
{
    if (!plotted || !hasExtent())
        return;
    computeRange();
    logLimits();
    repaint();
}

void Graph::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !zoomEnabled)
        return;
    dragging = true;
    pressX = event->position().x();
    pressY = event->position().y();
    // A new band starts with no size, so a click never reuses the corner of
    // an earlier drag.
    currentX = pressX;
    currentY = pressY;
    event->accept();
}

void Graph::mouseMoveEvent(QMouseEvent *event)
{
    updateReadout(event->position());
    if (!dragging || !zoomEnabled)
        return;
    const QPointF p = event->position();
    const double insideX = p.x() - leftMargin;
    const double insideY = p.y() - topMargin;
    if (insideX > 0.0 && insideX < plotWidth)
        currentX = p.x();
    if (insideY > 0.0 && insideY < plotHeight)
        currentY = p.y();
    repaint();
    event->accept();
}

void Graph::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !zoomEnabled || !dragging)
        return;
    dragging = false;
    // A band without width or height would collapse an axis to one value.
    const bool bandHasArea = currentX != pressX && currentY != pressY;
    if (!plotted || !bandHasArea) {
        repaint();
        return;
    }
    const QPointF pressData = pixelToData(QPointF(pressX, pressY));
    const QPointF currentData = pixelToData(QPointF(currentX, currentY));
    const double y1 = pressData.y();
    const double y2 = currentData.y();
    setLimits(pressData.x(), currentData.x(), y1, y2);
    event->accept();
    emit debugPanel("c_width = " + QString::number(plotWidth) + "    c_height = "
                    + QString::number(plotHeight) + "     " + QString::number(y1) + ","
                    + QString::number(y2));
}

void Graph::resizeEvent(QResizeEvent *event)
{
    plotWidth = event->size().width() - labelRoom;
    plotHeight = event->size().height() - labelRoom;
    QWidget::resizeEvent(event);
}

void Graph::showFullMenu(const QPoint &pos)
{
    // Only the entries of the latest menu are kept.
    delete zoomOriginalAction;
    delete showShiftsAction;
    zoomOriginalAction = new QAction(QStringLiteral("Zoom Original"), this);
    showShiftsAction = new QAction(QStringLiteral("Show Shifts"), this);
    connect(zoomOriginalAction, &QAction::triggered, this, &Graph::restoreOriginal);
    connect(showShiftsAction, &QAction::triggered, this, &Graph::showShifts);
    if (!plotted) {
        zoomOriginalAction->setEnabled(false);
        showShiftsAction->setEnabled(false);
    }
    QMenu menu;
    menu.addAction(zoomOriginalAction);
    menu.addSeparator();
    menu.addAction(showShiftsAction);
    menu.exec(mapToGlobal(pos));
}

void Graph::showShifts()
{
    emit shiftSignal();
}
