/*
 * Offers the same request, to show shifts, from a tool button and from the graph's right-click
 * menu. Both end in one slot, which sends the graph's current limits out as a signal; what happens
 * with them is up to the receiver.
 */
#include "SpectraGraph.h"

#include "Graph.h"
#include "Icons.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

SpectraGraph::SpectraGraph(QWidget *parent)
    : DataGraph(parent)
{
    shiftButton = new QToolButton(this);
    shiftButton->setIcon(glimmerlineIcon(QStringLiteral("shiftico.png")));
    shiftButton->setToolTip(QStringLiteral("Show Shifts"));
    connect(shiftButton, &QToolButton::clicked, this, &SpectraGraph::showShifts);
    addToolWidget(shiftButton);

    graph->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(graph, &QWidget::customContextMenuRequested, this, &SpectraGraph::showMenu);
}

void SpectraGraph::showShifts()
{
    // The tool button is not disabled along with the menu entry, so a click without a plot has to
    // be stopped here.
    if (graph->isPlotted())
        emit shiftSignal(graph->xMin, graph->xMax, graph->yMin, graph->yMax);
}

void SpectraGraph::showMenu(const QPoint &pos)
{
    // Only the entries of the latest menu are kept.
    delete zoomOriginalAction;
    delete showShiftsAction;
    // Owned by this frame, not by the local menu, so the pointers stay valid after the menu is
    // gone.
    zoomOriginalAction = new QAction(QStringLiteral("Zoom Original"), this);
    showShiftsAction = new QAction(QStringLiteral("Show Shifts"), this);
    connect(zoomOriginalAction, &QAction::triggered, graph, &Graph::restoreOriginal);
    connect(showShiftsAction, &QAction::triggered, this, &SpectraGraph::showShifts);
    if (!graph->isPlotted()) {
        zoomOriginalAction->setEnabled(false);
        showShiftsAction->setEnabled(false);
    }
    QMenu menu;
    menu.addAction(zoomOriginalAction);
    menu.addSeparator();
    menu.addAction(showShiftsAction);
    addExportEntry(menu);
    // The request comes from the graph, so its position is in the graph's
    // coordinates.
    menu.exec(graph->mapToGlobal(pos));
}
