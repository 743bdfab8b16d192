#pragma once

#include "DataGraph.h"

class QAction;

// The frame of a shift comparison panel: no "Show Shifts" button, and a
// right-click menu that resets the view.
class ShiftGraph : public DataGraph
{
    Q_OBJECT

public:
    explicit ShiftGraph(QWidget *parent);

    QAction *zoomOriginalAction = nullptr;

public slots:
    void showMenu(const QPoint &pos) override;
};
