#include "CompareGraph.h"

#include "Graph.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

namespace {

void divideByMaximum(PlotCurve &curve)
{
    if (curve.y.empty())
        return;
    const double maximum = *std::max_element(curve.y.begin(), curve.y.end());
    // A spectrum without a positive peak has nothing to normalise to.
    if (!(maximum > 0))
        return;
    for (double &y : curve.y)
        y /= maximum;
}

} // namespace

CompareGraph::CompareGraph(QWidget *parent)
    : DataGraph(parent)
{
    // The curves come from several files; there is no one file to open.
    dataPointsButton->hide();
    normaliseBox = new QCheckBox(QStringLiteral("Normalise to each maximum"), this);
    addToolWidget(normaliseBox);
    connect(normaliseBox, &QCheckBox::toggled, this, &CompareGraph::normaliseToggled);

    // A window of its own, with no specified look to keep.
    graph->setDetailedAxes(true);
    graph->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(graph, &QWidget::customContextMenuRequested, this, &CompareGraph::showMenu);
    setExportName(QStringLiteral("compare-temperatures"));
}

void CompareGraph::setSpectra(std::vector<PlotCurve> spectra)
{
    originals = std::move(spectra);
    redraw();
}

void CompareGraph::normaliseToggled()
{
    // The wavelengths looked at stay; only the intensity scale changes.
    const bool zoomed = graph->isPlotted();
    const double shownMin = graph->xMin;
    const double shownMax = graph->xMax;
    redraw();
    if (zoomed)
        graph->setLimits(shownMin, shownMax, -1, -1);
}

void CompareGraph::redraw()
{
    std::vector<PlotCurve> shown = originals;
    const bool normalised = normaliseBox->isChecked();
    if (normalised)
        std::for_each(shown.begin(), shown.end(), divideByMaximum);
    setCaption(normalised ? QStringLiteral("Compare Temperatures (each normalised to its maximum)")
                          : QStringLiteral("Compare Temperatures"));
    graph->showCurves(std::move(shown));
}

void CompareGraph::showMenu(const QPoint &pos)
{
    // Only the entries of the latest menu are kept.
    delete zoomOriginalAction;
    zoomOriginalAction = new QAction(QStringLiteral("Zoom Original"), this);
    connect(zoomOriginalAction, &QAction::triggered, graph, &Graph::restoreOriginal);
    zoomOriginalAction->setEnabled(graph->isPlotted());
    QMenu menu;
    menu.addAction(zoomOriginalAction);
    addExportEntry(menu);
    menu.exec(graph->mapToGlobal(pos));
}
