#include "Graph.h"

#include "SpectrumFile.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <cmath>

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

} // namespace

Graph::Graph(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(400, 250);
}

QRectF Graph::plotArea() const
{
    return QRectF(leftMargin, topMargin, plotWidth, plotHeight);
}

double Graph::pixelYFor(double y) const
{
    const double T = topMargin;
    const double H = plotHeight;
    if (y > yMax)
        return T;
    if (y < yMin)
        return T + H;
    // A flat y range has no scale; its points go on the middle line.
    if (yMax == yMin)
        return T + H / 2.0;
    return T + H - H * (y - yMin) / (yMax - yMin);
}

QPointF Graph::dataToPixel(double x, double y) const
{
    const double L = leftMargin;
    const double W = plotWidth;
    return QPointF(L + (x - xMin) / (xMax - xMin) * W, pixelYFor(y));
}

QPointF Graph::pixelToData(const QPointF &pixel) const
{
    const double L = leftMargin;
    const double T = topMargin;
    const double W = plotWidth;
    const double H = plotHeight;
    return QPointF(xMin + (pixel.x() - L) / W * (xMax - xMin),
                   yMax - (pixel.y() - T) / H * (yMax - yMin));
}

std::vector<AxisLabel> Graph::axisLabels() const
{
    const double L = leftMargin;
    const double T = topMargin;
    const double W = plotWidth;
    const double H = plotHeight;
    const int baseline = static_cast<int>(T + H + labelDrop);

    std::vector<AxisLabel> labels;
    for (int i = 2; i < gridDivisions; i += 2) {
        const double value = xMin + (i / double(gridDivisions)) * (xMax - xMin);
        const int x = static_cast<int>(L + i * W / gridDivisions);
        labels.push_back({QPoint(x, baseline), QString::number(value, 'f', 1)});
    }
    if (dataLoaded) {
        labels.push_back({QPoint(static_cast<int>(L), baseline), QString::number(xMin, 'g', 3)});
        // The right label starts at W + 5, left of the plot's right edge,
        // so that it stays inside the widget.
        labels.push_back({QPoint(static_cast<int>(W + 5), baseline), QString::number(xMax, 'g', 3)});
    }
    return labels;
}

std::vector<QPointF> Graph::curvePoints() const
{
    std::vector<QPointF> points;
    if (!dataLoaded)
        return points;
    points.emplace_back(leftMargin, topMargin + plotHeight);
    for (std::size_t i = 0; i < xValues.size(); ++i) {
        const double x = xValues[i];
        if (x - xMin >= insideMargin && xMax - x >= insideMargin)
            points.push_back(dataToPixel(x, yValues[i]));
    }
    return points;
}

void Graph::paintEvent(QPaintEvent *)
{
    const double L = leftMargin;
    const double T = topMargin;
    const double W = plotWidth;
    const double H = plotHeight;

    QPainter painter(this);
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

    for (const AxisLabel &label : axisLabels())
        painter.drawText(QPointF(label.position), label.text);

    if (dataLoaded) {
        painter.setPen(QPen(QColor(0, 0, 0xff)));
        const std::vector<QPointF> points = curvePoints();
        for (std::size_t i = 1; i < points.size(); ++i)
            painter.drawLine(QLineF(points[i - 1], points[i]));
        plotted = true;
    }

    if (dragging) {
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(pressX, pressY, currentX - pressX, currentY - pressY));
    }
}

void Graph::loadFile(QString newFileName)
{
    dataLoaded = true;
    fileName = newFileName;
    readData();
    repaint();
}

void Graph::readData()
{
    SpectrumFile::Data data = SpectrumFile::read(fileName);
    xValues = std::move(data.x);
    yValues = std::move(data.y);

    // Without a single pair there is no extent to show: keep the view.
    if (!xValues.empty())
        computeRange();
    logLimits();
}

void Graph::computeRange()
{
    const SpectrumFile::Extent range = SpectrumFile::extent({xValues, yValues});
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
    if (!plotted || xValues.empty())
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
