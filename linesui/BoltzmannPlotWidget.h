#pragma once

#include "LineAnalysis.h"

#include <QWidget>

class QPainter;

// Draws a Boltzmann plot: the points with their error bars (lines left out
// hollow), the fitted straight line and the temperature as the title.
class BoltzmannPlotWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BoltzmannPlotWidget(QWidget *parent = nullptr);

    void setPlot(const Lines::BoltzmannPlotData &plot);
    const Lines::BoltzmannPlotData &plot() const { return data; }
    // "Ar I: T = 8337 ± 1327 K", or why there is no temperature.
    QString title() const;

    // What the widget shows, at any size, onto any painter.
    void render(QPainter &painter, const QSizeF &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Lines::BoltzmannPlotData data;
};
