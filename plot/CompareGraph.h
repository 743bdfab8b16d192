#pragma once

#include "DataGraph.h"
#include "PlotCurve.h"

#include <vector>

class QAction;
class QCheckBox;

// Several spectra in one graph, each in its own colour with a legend,
// optionally each divided by its own maximum to compare shapes.
class CompareGraph : public DataGraph
{
    Q_OBJECT

public:
    explicit CompareGraph(QWidget *parent);

    void setSpectra(std::vector<PlotCurve> spectra);
    const std::vector<PlotCurve> &spectra() const { return originals; }

    QCheckBox *normaliseBox;
    QAction *zoomOriginalAction = nullptr;

public slots:
    void showMenu(const QPoint &pos) override;

private slots:
    void normaliseToggled();

private:
    void redraw();

    std::vector<PlotCurve> originals;
};
