#pragma once

#include "DataGraph.h"

class QAction;

// The frame of a main calculation panel: adds the "Show Shifts" request.
class SpectraGraph : public DataGraph
{
    Q_OBJECT

public:
    explicit SpectraGraph(QWidget *parent);

    QAction *zoomOriginalAction = nullptr;
    QAction *showShiftsAction = nullptr;
    QToolButton *shiftButton;

signals:
    void shiftSignal(double xMin, double xMax, double yMin, double yMax);

public slots:
    void showMenu(const QPoint &pos) override;

private slots:
    void showShifts();
};
