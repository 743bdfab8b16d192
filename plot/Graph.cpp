/*
 * Draws a spectrum read from a file, or a set of curves, and lets the user zoom with a rubber band
 * and read values under the pointer. loadFile and showCurves take in the data, computeRange
 * derives the visible range from it, and setLimits changes that range. Painting and pointer
 * handling both go through a GraphGeometry, which maps data to pixels and back. paintEvent and
 * render share their painting methods, so a picture of another size follows the screen. Zooming
 * and the readout wait until data has been painted once.
 */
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
// The plain style cuts each axis into this many cells. The grid lines and the labels below them
// both use i * W / gridDivisions, so they stay aligned if the number changes.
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
    // For the pair (5, -1) low is -1 and high is 5, so only the upper limit moves. If either value
    // is NaN the comparison is false, v2 becomes low and v1 high, and usableLimit then drops the
    // NaN one.
    const double low = v2 > v1 ? v1 : v2;
    const double high = v2 > v1 ? v2 : v1;
    if (usableLimit(low))
        lower = low;
    if (usableLimit(high))
        upper = high;
}

// The joint extent of curves that are a graph's data: the widest x range
// and the lowest and highest y of any of them.
// Half the smallest step between points, or one half for a lone point.
double pointMargin(const std::vector<double> &x)
{
    // Only rising steps count, so a repeated x cannot bring the margin down to zero. For x {1, 2,
    // 4} the result is 0.5. Without a rising step the infinity remains and the fixed half is used.
    double step = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i] > x[i - 1])
            step = std::min(step, x[i] - x[i - 1]);
    return std::isfinite(step) ? step / 2.0 : 0.5;
}

// Finds the range that shows a set of curves in full. The x range is read from the first and last
// value of each curve, so x must ascend. A curve with yError counts as measured points and brings
// margins with it, while plain lines fill the range exactly. If no curve has both x and y, the x
// limits stay infinite, which is why hasExtent is checked before this is reached.
SpectrumFile::Extent curvesExtent(const std::vector<PlotCurve> &curves)
{
    const bool hasPoints = std::any_of(curves.begin(), curves.end(),
                                       [](const PlotCurve &curve) { return !curve.yError.empty(); });
    SpectrumFile::Extent range{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const PlotCurve &curve : curves) {
        if (curve.x.empty() || curve.y.empty())
            continue;
        // Points keep half a step clear of the frame, so that the first
        // and last marker are seen whole.
        const double halfStep = curve.yError.empty() ? 0.0 : pointMargin(curve.x);
        range.xMin = std::min(range.xMin, curve.x.front() - halfStep);
        range.xMax = std::max(range.xMax, curve.x.back() + halfStep);
        for (std::size_t i = 0; i < curve.y.size(); ++i) {
            const double y = curve.y[i];
            if (!std::isfinite(y))
                continue;
            // A missing or non-finite error counts as zero, and a negative one by its size.
            const double error = i < curve.yError.size() && std::isfinite(curve.yError[i]) ? std::abs(curve.yError[i]) : 0.0;
            range.yMin = std::min(range.yMin, y - error);
            range.yMax = std::max(range.yMax, y + error);
        }
    }
    // The limits are still crossed when no finite y was found. Zero replaces the infinities, which
    // would otherwise reach the pixel mapping.
    if (range.yMin > range.yMax)
        range.yMin = range.yMax = 0.0;
    // Points of one value still need a range to stand in; the caps of the
    // outermost error bars, a pen wide, must not sit on the frame's edge.
    if (range.yMin == range.yMax && hasPoints) {
        // A lone value of 200 is shown from 190 to 210. Zero has no size to take a share of, so it
        // is shown from -1 to 1.
        const double pad = range.yMin == 0.0 ? 1.0 : std::abs(range.yMin) * 0.05;
        range.yMin -= pad;
        range.yMax += pad;
    } else if (hasPoints) {
        const double pad = 0.03 * (range.yMax - range.yMin);
        range.yMin -= pad;
        range.yMax += pad;
    }
    return range;
}

// Detailed axes: about one x label per this many pixels, one y label per
// that many, and the gap kept between two labels.
constexpr double xTickSpacing = 90.0;
constexpr double yTickSpacing = 40.0;
constexpr double labelGap = 6.0;
constexpr double tickLength = 4.0;

// The tick positions of one axis. decimals is what the step needs in fixed notation: 0 for a step
// of 20, 1 for 0.5 and 2 for 0.02. A range without width gives no values and a step of 0.
struct Ticks
{
    std::vector<double> values;
    double step = 0.0;
    int decimals = 0;
};

// Multiples of 1, 2 or 5 times a power of ten inside [low, high], about one
// per `spacing` pixels of `pixels`.
Ticks roundTicks(double low, double high, double pixels, double spacing, double leastStep = 0.0)
{
    Ticks ticks;
    const double span = high - low;
    if (!(span > 0) || !std::isfinite(span) || !(pixels > 0))
        return ticks;
    // For 806 to 818.47 on 630 pixels with a spacing of 90, 7 steps are wanted. The raw step of
    // 1.78 is rounded to 2, and the ticks run from 806 to 818.
    const double wanted = std::max(2.0, std::floor(pixels / spacing));
    const double raw = span / wanted;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    const double factor = fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0;
    // A least step of 1 keeps a whole-number axis from getting ticks at halves when few values are
    // in view.
    ticks.step = std::max(factor * magnitude, leastStep);
    ticks.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(ticks.step) + 1e-9)));
    // The 1e-9 here and in the loop keeps a tick that falls on an end of the range when rounding
    // puts it slightly outside.
    const double first = std::ceil(low / ticks.step - 1e-9);
    // Positions are k times the step rather than a running sum, so rounding errors do not build
    // up. The cap of 1000 also ends the loop where k is so large that adding 1 no longer changes
    // it. The test for zero turns the negative zero that ceil can return into a plain one.
    for (double k = first; k * ticks.step <= high + ticks.step * 1e-9 && ticks.values.size() < 1000; k += 1.0)
        ticks.values.push_back(k == 0.0 ? 0.0 : k * ticks.step);
    return ticks;
}

// Enough decimals that an end of the range is read to a thousandth of the
// range: a zoom to 806 to 818.47 nm ends in "818.47", not "818".
int endDecimals(double span)
{
    if (!(span > 0) || !std::isfinite(span))
        return 0;
    // For 806 to 818.47 a thousandth of the span is 0.01247, whose negative logarithm of 1.9 is
    // rounded up to 2 decimals. The 1e-9 keeps an exact power of ten from gaining a digit: a span
    // of 10 also gives 2.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(span / 1000.0) - 1e-9)), 0, 8);
}

// Intensities span many decades between line lists; past the range where
// fixed notation stays short, the mantissa carries just the step's digits.
QString intensityText(double value, const Ticks &ticks, double largest)
{
    if (largest >= 1e5 || (largest > 0 && largest < 1e-2)) {
        // The largest value decides the notation, so the labels of one axis agree. With 3e14 as
        // the largest and a step of 5e13, the exponent is 14 and one digit is kept: 1.5e+14.
        const double exponent = std::floor(std::log10(largest));
        const int digits = std::clamp(static_cast<int>(-std::floor(std::log10(ticks.step) - exponent + 1e-9)), 0, 6);
        return QString::number(value, 'e', digits);
    }
    return QString::number(value, 'f', ticks.decimals);
}

} // namespace

// Pixel y grows downwards: with top 10, height 100 and a range of 0 to 50, y = 25 lands on 60.
// Values outside the range are held at the frame's edge, so a peak cut by a zoom runs flat along
// the top.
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
    // Unlike y, x is not held inside the frame, and equal x limits would divide by zero. The curve
    // painters keep away from that: curvePointsFor admits no point into such a range, and
    // paintExtraCurves returns early.
    return QPointF(left + (x - xMin) / (xMax - xMin) * width, pixelY(y));
}

// Reverses toPixel for positions inside the frame. Beyond the upper and lower edge the y values
// cannot be recovered, as pixelY has flattened them.
QPointF GraphGeometry::toData(const QPointF &pixel) const
{
    return QPointF(xMin + (pixel.x() - left) / width * (xMax - xMin),
                   yMax - (pixel.y() - top) / height * (yMax - yMin));
}

Graph::Graph(QWidget *parent)
    : QWidget(parent)
{
    // Small enough that four panels, or the six of a shift comparison, fit
    // a 1366 x 768 screen with their axes in view.
    setMinimumSize(300, 120);
    // The pointer readout needs moves without a pressed button too.
    setMouseTracking(true);
}

// The readout and the zoom band convert positions through this, so it has to agree with what
// paintEvent draws. In the detailed style the frame depends on the font and the label widths and
// is worked out anew at each call.
GraphGeometry Graph::geometry() const
{
    if (detailed)
        return detailedGeometryAt(QSizeF(size()), QFontMetricsF(font(), this), nullptr);
    return {leftMargin, topMargin, plotWidth, plotHeight, xMin, xMax, yMin, yMax};
}

// The steps depend on each other: the height decides the y ticks, the width of their texts decides
// the left margin, and only then is the width for the x ticks known. The margins come from the
// metrics passed in, so a picture with another font gets a frame of its own. A null axes asks for
// the frame alone.
GraphGeometry Graph::detailedGeometryAt(const QSizeF &size, const QFontMetricsF &metrics, AxisLayout *axes) const
{
    const double line = metrics.height();
    const double top = std::max(10.0, std::ceil(line / 2.0) + 2.0);
    // Below the plot there is room for the tick mark, a 2 pixel gap, one line of numbers, one line
    // for the title and 6 pixels to spare.
    const double bottom = tickLength + 2.0 + 2.0 * line + 6.0;
    const double right = 15.0;
    const double height = std::max(1.0, size.height() - top - bottom);

    const Ticks yTicks = roundTicks(yMin, yMax, height, yTickSpacing);
    const double largest = std::max(std::abs(yMin), std::abs(yMax));
    QStringList yTexts;
    double yTextWidth = 0.0;
    for (double value : yTicks.values) {
        yTexts << intensityText(value, yTicks, largest);
        yTextWidth = std::max(yTextWidth, metrics.horizontalAdvance(yTexts.last()));
    }
    // From the widget's edge inwards: 4 pixels, one line for the rotated title, a gap, the widest
    // y label, 2 pixels and the tick mark. paintDetailedAxes starts the title at the same 4
    // pixels.
    const double left = 4.0 + line + labelGap + yTextWidth + tickLength + 2.0;
    const GraphGeometry frame{left, top, std::max(1.0, size.width() - left - right), height, xMin, xMax, yMin, yMax};
    if (!axes)
        return frame;

    *axes = AxisLayout();
    axes->xTitle = xTitle;
    axes->yTitle = yTitle;
    axes->yTicks = yTicks.values;
    for (int i = 0; i < yTexts.size(); ++i) {
        const double y = frame.pixelY(yTicks.values[std::size_t(i)]);
        const double x = left - tickLength - 2.0 - metrics.horizontalAdvance(yTexts[i]);
        // Text is drawn from its baseline, so moving down by half of ascent minus descent centres
        // the number on its tick.
        axes->yLabels.push_back({QPoint(int(x), int(y + (metrics.ascent() - metrics.descent()) / 2.0)), yTexts[i]});
    }

    const Ticks xTicks = roundTicks(xMin, xMax, frame.width, xTickSpacing, wholeNumberX ? 1.0 : 0.0);
    axes->xTicks = xTicks.values;
    const double baseline = top + height + tickLength + 2.0 + metrics.ascent();
    // Places an x label unless it would come within labelGap of one already placed or run out of
    // the widget. Earlier calls win, so the ends of the range go first: an end of 818.47 stays and
    // a tick label 818 beside it is dropped, while its grid line is still drawn.
    const auto place = [&](const QString &text, double x) {
        const QRectF box(x, baseline - metrics.ascent(), metrics.horizontalAdvance(text), line);
        for (const QRectF &taken : axes->xLabelBoxes)
            if (box.adjusted(-labelGap, 0, labelGap, 0).intersects(taken))
                return;
        if (box.left() < 0 || box.right() > size.width())
            return;
        axes->xLabels.push_back({QPoint(int(x), int(baseline)), text});
        axes->xLabelBoxes.push_back(box);
    };
    // A whole-number axis padded by half a step would end in "1.50".
    if (xMax > xMin && !wholeNumberX) {
        const int decimals = std::max(xTicks.decimals, endDecimals(xMax - xMin));
        const QString first = QString::number(xMin, 'f', decimals);
        const QString last = QString::number(xMax, 'f', decimals);
        place(first, left);
        place(last, left + frame.width - metrics.horizontalAdvance(last));
    }
    for (double value : xTicks.values) {
        const QString text = QString::number(value, 'f', xTicks.decimals);
        place(text, frame.toPixel(value, yMin).x() - metrics.horizontalAdvance(text) / 2.0);
    }
    return frame;
}

AxisLayout Graph::axisLayout() const
{
    AxisLayout axes;
    detailedGeometryAt(QSizeF(size()), QFontMetricsF(font(), this), &axes);
    return axes;
}

void Graph::setAxisTitles(const QString &x, const QString &y)
{
    xTitle = x;
    yTitle = y;
    update();
}

void Graph::setWholeNumberXAxis(bool on)
{
    wholeNumberX = on;
    update();
}

void Graph::setDetailedAxes(bool on)
{
    if (detailed == on)
        return;
    detailed = on;
    repaint();
}

// The same sums as in resizeEvent, so rendering the plain style at the widget's own size gives the
// frame seen on the screen.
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
    // Every second grid line is labelled, from i = 2 to 14. With a range of 800 to 816 the first
    // of these reads 802.0. The two ends are added below with three significant digits and only
    // once data is loaded.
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
    // The line starts in the lower left corner of the frame and runs from there to the first
    // visible point. If no point is visible this one remains alone, and paintFrameAndCurves has no
    // segment to draw.
    points.emplace_back(frame.left, frame.top + frame.height);
    for (std::size_t i = 0; i < xValues.size(); ++i) {
        const double x = xValues[i];
        if (x - frame.xMin >= insideMargin && frame.xMax - x >= insideMargin)
            points.push_back(frame.toPixel(x, yValues[i]));
    }
    return points;
}

// Paints the plain style from back to front: the white ground, the grid and its border, the
// labels, then the curves and the legend. Each step covers the ones before it, so the order
// decides what stays visible.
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

    paintFrameAndCurves(painter, frame, false, nullptr);
}

// frame and axes must come from the same detailedGeometryAt call: the labels carry finished pixel
// positions, while the ticks are data values mapped here through the frame.
void Graph::paintDetailedAxes(QPainter &painter, const GraphGeometry &frame, const AxisLayout &axes) const
{
    const double L = frame.left;
    const double T = frame.top;
    const double W = frame.width;
    const double H = frame.height;
    painter.fillRect(frame.plotArea(), QColor(0xff, 0xff, 0xff));

    painter.setPen(QPen(QColor(0xd0, 0xd0, 0xd0)));
    for (double value : axes.xTicks) {
        const double x = frame.toPixel(value, frame.yMin).x();
        painter.drawLine(QLineF(x, T, x, T + H));
    }
    for (double value : axes.yTicks) {
        const double y = frame.pixelY(value);
        painter.drawLine(QLineF(L, y, L + W, y));
    }

    painter.setPen(QPen(QColor(0, 0, 0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.plotArea());
    for (double value : axes.xTicks) {
        const double x = frame.toPixel(value, frame.yMin).x();
        painter.drawLine(QLineF(x, T + H, x, T + H + tickLength));
    }
    for (double value : axes.yTicks) {
        const double y = frame.pixelY(value);
        painter.drawLine(QLineF(L - tickLength, y, L, y));
    }
    for (const AxisLabel &label : axes.xLabels)
        painter.drawText(QPointF(label.position), label.text);
    for (const AxisLabel &label : axes.yLabels)
        painter.drawText(QPointF(label.position), label.text);

    const QFontMetricsF metrics(painter.font(), painter.device());
    const double titleBaseline = T + H + tickLength + 2.0 + metrics.height() + metrics.ascent() + 2.0;
    painter.drawText(QPointF(L + (W - metrics.horizontalAdvance(axes.xTitle)) / 2.0, titleBaseline), axes.xTitle);
    painter.save();
    // After the rotation the text runs upwards, so it starts half its length below the middle of
    // the plot. With a height of 200 and a title 80 long it runs from T + 140 up to T + 60.
    painter.translate(4.0 + metrics.ascent(), T + (H + metrics.horizontalAdvance(axes.yTitle)) / 2.0);
    painter.rotate(-90.0);
    painter.drawText(QPointF(0, 0), axes.yTitle);
    painter.restore();

    paintFrameAndCurves(painter, frame, true, &axes);
}

void Graph::paintFrameAndCurves(QPainter &painter, const GraphGeometry &frame, bool detailedStyle,
                                const AxisLayout *) const
{
    if (!dataLoaded)
        return;
    painter.save();
    // The plain style draws as it always did; detailed axes keep the curve
    // off the labels.
    if (detailedStyle)
        painter.setClipRect(frame.plotArea().adjusted(0, 0, 1, 1));
    painter.setPen(QPen(QColor(0, 0, 0xff)));
    const std::vector<QPointF> points = curvePointsFor(frame);
    for (std::size_t i = 1; i < points.size(); ++i)
        painter.drawLine(QLineF(points[i - 1], points[i]));
    painter.restore();
    // After showCurves the graph has no points of its own, the loop above draws nothing, and all
    // curves come from this call. It sets a clip of its own, since the restore has just removed
    // the one above.
    paintExtraCurves(painter, frame);
    paintLegend(painter, frame);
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
        // For x {1, 2, 3, 4, 5} and a range of 2.5 to 3.5, first is at index 2 and last at 3, so
        // begin is 1 and end is 4: the points 2, 3 and 4 are joined and the clip cuts the rest.
        // Both searches need x in ascending order.
        const std::size_t begin = first == curve.x.begin() ? 0 : std::size_t(first - curve.x.begin()) - 1;
        const std::size_t end = std::min(count, std::size_t(last - curve.x.begin()) + 1);
        QPolygonF line;
        // A point that is not finite is left out and its neighbours are joined directly, so the
        // line shows no gap there.
        for (std::size_t i = begin; i < end; ++i)
            if (std::isfinite(curve.x[i]) && std::isfinite(curve.y[i]))
                line << frame.toPixel(curve.x[i], curve.y[i]);
        painter.setPen(QPen(curve.colour));
        painter.drawPolyline(line);
        if (!curve.yError.empty())
            paintPoints(painter, frame, curve, begin, end);
    }
    painter.restore();
}

// Draws a filled marker for each finite point and, where there is an error, a bar with caps. begin
// and end must lie within both x and y, as paintExtraCurves ensures. yError may be shorter.
void Graph::paintPoints(QPainter &painter, const GraphGeometry &frame, const PlotCurve &curve, std::size_t begin,
                        std::size_t end) const
{
    constexpr double radius = 3.0;
    constexpr double capHalfWidth = 3.0;
    QPen pen(curve.colour);
    pen.setWidthF(1.5);
    painter.setPen(pen);
    painter.setBrush(curve.colour);
    for (std::size_t i = begin; i < end; ++i) {
        if (!std::isfinite(curve.x[i]) || !std::isfinite(curve.y[i]))
            continue;
        const QPointF centre = frame.toPixel(curve.x[i], curve.y[i]);
        // NaN marks a point without an error value, which then gets its marker but no bar.
        const double error = i < curve.yError.size() ? std::abs(curve.yError[i]) : std::nan("");
        if (std::isfinite(error) && error > 0) {
            // pixelY holds both ends inside the frame, so a bar that reaches past the visible
            // range ends with its cap on the edge.
            const double high = frame.pixelY(curve.y[i] + error);
            const double low = frame.pixelY(curve.y[i] - error);
            painter.drawLine(QLineF(centre.x(), high, centre.x(), low));
            painter.drawLine(QLineF(centre.x() - capHalfWidth, high, centre.x() + capHalfWidth, high));
            painter.drawLine(QLineF(centre.x() - capHalfWidth, low, centre.x() + capHalfWidth, low));
        }
        painter.drawEllipse(centre, radius, radius);
    }
    painter.setBrush(Qt::NoBrush);
}

void Graph::paintLegend(QPainter &painter, const GraphGeometry &frame) const
{
    std::vector<std::pair<QString, QColor>> entries;
    // The graph's own curve is named only when there are others to tell it from. The colour
    // repeats the pen of paintFrameAndCurves and has to change together with it.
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
    // The three paddings are left of the sample, between sample and text, and right of the text.
    // If the box does not fit into the plot with a padding around it, the legend is left out
    // altogether.
    const QSizeF box(padding * 3 + sampleLength + textWidth, padding * 2 + rowHeight * entries.size());
    if (box.width() + 2 * padding > frame.width || box.height() + 2 * padding > frame.height)
        return;

    // In the top corner that hides fewer points of the curves: peaks
    // reach the top, and a legend over one hides what the user looks for.
    const QRectF rightCorner(frame.left + frame.width - box.width() - padding, frame.top + padding, box.width(),
                             box.height());
    const QRectF leftCorner(frame.left + padding, frame.top + padding, box.width(), box.height());
    const auto hidden = [&](const QRectF &corner) {
        int count = 0;
        for (const QPointF &point : curvePointsFor(frame))
            count += corner.contains(point);
        for (const PlotCurve &curve : curves)
            for (std::size_t i = 0; i < std::min(curve.x.size(), curve.y.size()); ++i)
                if (curve.x[i] >= frame.xMin && curve.x[i] <= frame.xMax)
                    count += corner.contains(frame.toPixel(curve.x[i], curve.y[i]));
        return count;
    };
    // With equal counts the legend goes to the right.
    const QRectF area = hidden(leftCorner) < hidden(rightCorner) ? leftCorner : rightCorner;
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
    if (detailed) {
        AxisLayout axes;
        const GraphGeometry frame =
            detailedGeometryAt(QSizeF(size()), QFontMetricsF(painter.font(), painter.device()), &axes);
        paintDetailedAxes(painter, frame, axes);
    } else {
        paintContent(painter, geometry());
    }
    // From here on the curve has been on the screen at least once, which restoreOriginal, the
    // readout and the end of a zoom drag ask for.
    if (dataLoaded)
        plotted = true;

    if (dragging) {
        // The band takes the curve's pen once data is drawn.
        painter.setPen(QPen(dataLoaded ? QColor(0, 0, 0xff) : QColor(0, 0, 0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(pressX, pressY, currentX - pressX, currentY - pressY));
    }
}

// Draws the current view at any size through the caller's painter, whose state is restored
// afterwards. Being separate from paintEvent, it leaves plotted alone and draws no zoom band into
// the picture.
void Graph::render(QPainter &painter, const QSizeF &size) const
{
    if (detailed) {
        renderDetailed(painter, size);
        return;
    }
    painter.save();
    paintContent(painter, geometryAt(size));
    painter.restore();
}

void Graph::renderDetailed(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    AxisLayout axes;
    const GraphGeometry frame = detailedGeometryAt(size, QFontMetricsF(painter.font(), painter.device()), &axes);
    paintDetailedAxes(painter, frame, axes);
    painter.restore();
}

void Graph::setExtraCurves(std::vector<PlotCurve> newCurves, bool keepInView)
{
    curves = std::move(newCurves);
    extraCurvesInView = keepInView;
    // This starts from the current yMax, so a zoomed view keeps its other three limits and the top
    // can rise here but not sink. When the curves are the data themselves, computeRange already
    // covers them.
    if (keepInView && !curvesAreData && hasExtent())
        yMax = yMaxTakingIn(extraCurvesTop());
    repaint();
}

// Looks at the points inside the visible x range only, so a peak outside a zoom does not raise the
// top. Without such a point the result is minus infinity, which yMaxTakingIn ignores.
double Graph::extraCurvesTop() const
{
    double top = -std::numeric_limits<double>::infinity();
    for (const PlotCurve &curve : curves)
        for (std::size_t i = 0; i < std::min(curve.x.size(), curve.y.size()); ++i)
            if (curve.x[i] >= xMin && curve.x[i] <= xMax && std::isfinite(curve.y[i]))
                top = std::max(top, curve.y[i]);
    return top;
}

void Graph::setOwnCurveLabel(const QString &label)
{
    ownCurveLabel = label;
    repaint();
}

// Makes the given curves the graph's data in place of a file. Emptying the file name makes
// DataGraph fall back on its export name, and curvesAreData has to be set before hasExtent and
// computeRange, which both branch on it. If no curve has points, the former range stays.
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
    // For 806.5 and 1.5e14 the text reads "λ = 806.50 nm   I = 1.500e+14".
    return QStringLiteral("λ = %1 nm   I = %2").arg(x, 0, 'f', 2).arg(y, 0, 'e', 3);
}

// Sends a text for each move inside the plot and a single empty one when the pointer leaves it.
// readoutShown remembers that a text is showing, so further moves outside send nothing.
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
    // Once the pointer is outside the widget no more moves arrive to clear the text, so it is
    // cleared here.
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
    // Curves drawn over the old data were scaled to it: the new data's
    // extent alone sets the view until they are given again.
    extraCurvesInView = false;
    // The flags above must be set before this call, because computeRange chooses its data and the
    // treatment of extra curves by them.
    readData();
    repaint();
}

void Graph::readData()
{
    SpectrumFile::Data data = SpectrumFile::read(fileName);
    // An error is reported but does not end the load: whatever came with it replaces the old data,
    // even if that is nothing.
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
    // This has to come after the four limits are set, since extraCurvesTop reads the x range and
    // yMaxTakingIn compares with the new yMax.
    if (extraCurvesInView && !curvesAreData)
        yMax = yMaxTakingIn(extraCurvesTop());
}

double Graph::yMaxTakingIn(double top) const
{
    // A little room above a curve that reaches past the data, so that its
    // peaks are seen whole rather than cut by the frame.
    if (!(top > yMax) || !std::isfinite(top))
        return yMax;
    // With a range of 0 to 100, a top of 100.5 is taken as it is, while 120 becomes 124.8. Asking
    // again with 120 changes nothing, because it no longer exceeds yMax.
    if (top - yMax <= 0.01 * (yMax - yMin))
        return top;
    return top + 0.04 * (top - yMin);
}

void Graph::logLimits()
{
    emit debugPanel(SpectrumFile::limitsLine(yMax, yMin));
}

void Graph::setLimits(double x1, double x2, double y1, double y2)
{
    // Each pair may come in either order, which lets a zoom band be drawn in any direction.
    applyPair(x1, x2, xMin, xMax);
    applyPair(y1, y2, yMin, yMax);
    logLimits();
    repaint();
}

void Graph::restoreOriginal()
{
    if (!plotted || !hasExtent())
        return;
    // No original range is stored. It is worked out again from the data, including extra curves
    // that are to be kept in view.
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
    // The readout comes before the test for a drag, so it works with zooming switched off as well.
    updateReadout(event->position());
    if (!dragging || !zoomEnabled)
        return;
    const QPointF p = event->position();
    const GraphGeometry frame = geometry();
    const double insideX = p.x() - frame.left;
    const double insideY = p.y() - frame.top;
    // x and y are followed separately and only while inside the plot. A pointer that runs past the
    // right edge leaves currentX at its last inside value, while currentY still moves.
    if (insideX > 0.0 && insideX < frame.width)
        currentX = p.x();
    if (insideY > 0.0 && insideY < frame.height)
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
    // Both corners are converted before setLimits changes the range, as pixelToData would read
    // them against the new limits afterwards.
    const QPointF pressData = pixelToData(QPointF(pressX, pressY));
    const QPointF currentData = pixelToData(QPointF(currentX, currentY));
    const double y1 = pressData.y();
    const double y2 = currentData.y();
    setLimits(pressData.x(), currentData.x(), y1, y2);
    event->accept();
    // The frame is fetched again after the zoom, because in the detailed style new y labels can
    // change the left margin and so the width.
    const GraphGeometry frame = geometry();
    emit debugPanel("c_width = " + QString::number(frame.width) + "    c_height = "
                    + QString::number(frame.height) + "     " + QString::number(y1) + ","
                    + QString::number(y2));
}

void Graph::resizeEvent(QResizeEvent *event)
{
    // These two sizes serve the plain style; detailed axes work out their frame from the widget's
    // size.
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
    // exec returns once the menu is closed. The actions are children of the graph, so they outlive
    // this local menu until the next one replaces them.
    menu.exec(mapToGlobal(pos));
}

void Graph::showShifts()
{
    emit shiftSignal();
}
