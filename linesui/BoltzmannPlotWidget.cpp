/*
 * Draws a Boltzmann plot: measured points with error bars against upper-level energy, the fitted
 * line, axes and a title giving the temperature. setPlot stores the data and asks for a repaint;
 * the paint event passes the widget's painter and size to render. All drawing happens in render,
 * which works from the painter and size it is given, so it can also draw onto another paint
 * device. Energies arrive as wavenumbers and are converted to eV for display.
 */
#include "BoltzmannPlotWidget.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

struct Axis
{
    double lo = 0, hi = 1;

    // Round limits a little beyond the values.
    static Axis around(double lo, double hi)
    {
        // A single point or equal values would give a range of zero and a division by zero in
        // toPixel. A lone value 3 becomes 2.5 to 3.5, then 2.44 to 3.56 with the padding.
        if (!(hi > lo)) {
            lo -= 0.5;
            hi += 0.5;
        }
        const double pad = 0.06 * (hi - lo);
        return {lo - pad, hi + pad};
    }
    double step() const
    {
        // Picks the smallest of 1, 2, 5 or 10 times a power of ten that is at least a sixth of the
        // range. A range of 2.24 gives raw 0.37 and power 0.1, so the step is 0.5.
        const double raw = (hi - lo) / 6;
        const double power = std::pow(10, std::floor(std::log10(raw)));
        for (const double m : {1.0, 2.0, 5.0, 10.0})
            if (m * power >= raw)
                return m * power;
        return 10 * power;
    }
};

} // namespace

BoltzmannPlotWidget::BoltzmannPlotWidget(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(360, 240);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void BoltzmannPlotWidget::setPlot(const Lines::BoltzmannPlotData &plot)
{
    data = plot;
    // Queues a paint event; nothing is drawn within this call.
    update();
}

QString BoltzmannPlotWidget::title() const
{
    const QString species = data.species.isEmpty() ? QStringLiteral("no species") : data.species;
    if (!data.fit.valid)
        return QStringLiteral("%1: no temperature").arg(species);
    return QStringLiteral("%1: T = %2 \u00b1 %3 K")
        .arg(species)
        .arg(data.fit.temperature, 0, 'f', 0)
        .arg(data.fit.temperatureError, 0, 'f', 0);
}

void BoltzmannPlotWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    render(painter, size());
}

void BoltzmannPlotWidget::render(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height();
    // Margins grow with the font: the left one holds the tick numbers and the rotated label, the
    // bottom one the tick numbers and the energy label.
    const QRectF area(QPointF(7 * metrics.averageCharWidth() + line, 2 * line),
                      QPointF(size.width() - line, size.height() - 2.5 * line));

    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, size.width(), 1.6 * line), Qt::AlignCenter, title());

    // Starts inverted so the first usable point sets all four limits. Points left out of the fit
    // count too, and the error bars are included vertically.
    double xLo = INFINITY, xHi = -INFINITY, yLo = INFINITY, yHi = -INFINITY;
    for (const Lines::BoltzmannPoint &p : data.fit.points) {
        if (!p.usable)
            continue;
        const double x = p.x / Lines::wavenumberPerEv;
        xLo = std::min(xLo, x);
        xHi = std::max(xHi, x);
        yLo = std::min(yLo, p.y - p.sigma);
        yHi = std::max(yHi, p.y + p.sigma);
    }
    // Still infinite when no point was usable. The painter's state must be restored on this early
    // return as well.
    if (!std::isfinite(xLo)) {
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("No usable line"));
        painter.restore();
        return;
    }
    const Axis xAxis = Axis::around(xLo, xHi);
    const Axis yAxis = Axis::around(yLo, yHi);
    // Maps data to pixels; y is subtracted from the bottom because pixel rows grow downwards.
    const auto toPixel = [&](double x, double y) {
        return QPointF(area.left() + (x - xAxis.lo) / (xAxis.hi - xAxis.lo) * area.width(),
                       area.bottom() - (y - yAxis.lo) / (yAxis.hi - yAxis.lo) * area.height());
    };

    painter.drawRect(area);
    for (const bool horizontal : {true, false}) {
        const Axis &axis = horizontal ? xAxis : yAxis;
        const double step = axis.step();
        // Starts at the first multiple of the step inside the axis, so labels fall on round
        // numbers.
        for (double v = std::ceil(axis.lo / step) * step; v <= axis.hi; v += step) {
            const QPointF at = horizontal ? toPixel(v, yAxis.lo) : toPixel(xAxis.lo, v);
            // Repeated addition can leave a tiny remainder where zero belongs, which would print
            // as something like 1e-17.
            const QString text = QString::number(std::abs(v) < 1e-9 * step ? 0 : v, 'g', 4);
            painter.setPen(QColor(225, 225, 225));
            if (horizontal)
                painter.drawLine(QPointF(at.x(), area.top()), QPointF(at.x(), area.bottom()));
            else
                painter.drawLine(QPointF(area.left(), at.y()), QPointF(area.right(), at.y()));
            painter.setPen(Qt::black);
            if (horizontal)
                painter.drawText(QRectF(at.x() - 40, area.bottom() + 2, 80, line), Qt::AlignHCenter | Qt::AlignTop, text);
            else
                painter.drawText(QRectF(0, at.y() - line / 2, area.left() - 4, line), Qt::AlignRight | Qt::AlignVCenter,
                                 text);
        }
    }
    painter.drawText(QRectF(area.left(), size.height() - 1.3 * line, area.width(), line), Qt::AlignCenter,
                     QStringLiteral("upper-level energy E_k [eV]"));
    painter.save();
    // After the turn by -90 degrees the text runs upwards, so the rectangle's width is the plot's
    // height, centred on the new origin. The inner save and restore confine the rotation to this
    // label.
    painter.translate(line * 0.2, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-area.height() / 2, 0, area.height(), line), Qt::AlignCenter,
                     data.input.energyForm ? QStringLiteral("ln(area \u00b7 \u03bb / (g A))")
                                           : QStringLiteral("ln(area / (g A))"));
    painter.restore();

    // Keeps a steep fitted line inside the frame; the final restore lifts the clip.
    painter.setClipRect(area);
    if (data.fit.linesUsed >= 3 && data.fit.slope != 0) {
        painter.setPen(QPen(QColor(200, 30, 30), 1.5));
        const auto fitted = [&](double xEv) {
            // The slope is per wavenumber while the axis is in eV, so x is converted back before
            // it is applied.
            return toPixel(xEv, data.fit.intercept + data.fit.slope * xEv * Lines::wavenumberPerEv);
        };
        painter.drawLine(fitted(xAxis.lo), fitted(xAxis.hi));
    }
    const double r = 3.5;
    for (const Lines::BoltzmannPoint &p : data.fit.points) {
        if (!p.usable)
            continue;
        const double x = p.x / Lines::wavenumberPerEv;
        // Points used in the fit are filled blue; usable ones left out are hollow grey. The marker
        // is drawn after the error bar so that its fill covers the bar.
        const QColor colour = p.used ? QColor(20, 60, 200) : QColor(150, 150, 150);
        painter.setPen(QPen(colour, 1.2));
        painter.drawLine(toPixel(x, p.y - p.sigma), toPixel(x, p.y + p.sigma));
        painter.setBrush(p.used ? QBrush(colour) : QBrush(Qt::white));
        painter.drawEllipse(toPixel(x, p.y), r, r);
    }
    painter.restore();
}
