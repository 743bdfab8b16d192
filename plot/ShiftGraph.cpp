/*
 * Gives the inherited graph its own right-click menu, rebuilt at each request so that the reset
 * entry is enabled only while something is plotted.
 */
#include "ShiftGraph.h"

#include "Graph.h"

#include <QAction>
#include <QMenu>

ShiftGraph::ShiftGraph(QWidget *parent)
    : DataGraph(parent)
{
    graph->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(graph, &QWidget::customContextMenuRequested, this, &ShiftGraph::showMenu);
}

void ShiftGraph::showMenu(const QPoint &pos)
{
    // Only the entry of the latest menu is kept.
    delete zoomOriginalAction;
    zoomOriginalAction = new QAction(QStringLiteral("Zoom Original"), this);
    connect(zoomOriginalAction, &QAction::triggered, graph, &Graph::restoreOriginal);
    if (!graph->isPlotted())
        zoomOriginalAction->setEnabled(false);
    QMenu menu;
    menu.addAction(zoomOriginalAction);
    addExportEntry(menu);
    // Blocks until the menu closes, so a local menu is enough.
    menu.exec(graph->mapToGlobal(pos));
}
