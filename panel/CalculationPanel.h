#pragma once

#include "Simulation.h"

#include <QDialog>
#include <QString>

class DataGraph;
class QLabel;
class Settings;

// Computes and shows the spectrum of one temperature. The run itself lives
// in the widget-free Simulation; the panel adds the status line, the error
// box and the graph.
class CalculationPanel : public QDialog
{
    Q_OBJECT

public:
    CalculationPanel(QWidget *parent, const QString &title, int panelNumber, bool shiftPanel);
    ~CalculationPanel() override;

    // lineLists: the line lists other panels of the same dispatch have read.
    void runSimulation(Settings *settings, LineListCache *lineLists = nullptr);
    void setLimits(double x1, double x2, double y1, double y2);

    int panelNumber;
    bool shiftPanel;

    Simulation &simulation() { return engine; }
    QString statusText() const;
    DataGraph *dataGraph() const { return graph; }
    // The temperature text (K) of the spectrum the graph shows; empty before
    // the first successful run.
    QString shownTemperature() const { return temperatureShown; }

    // A panel lives in a sub-window and is never dismissed: Escape would
    // otherwise hide its contents and leave an empty frame.
    void reject() override {}

signals:
    void debugPanel(const QString &text);
    void shiftSignal(int panelNumber, double xMin, double xMax, double yMin, double yMax);
    // After a run whose camera pixel had to be widened to the grid spacing.
    void pixelWidened(const QString &notice);

private slots:
    void graphDebug(const QString &text);
    void showShifts(double xMin, double xMax, double yMin, double yMax);

private:
    void setStatus(const QString &text);

    Simulation engine;
    QLabel *statusLabel;
    DataGraph *graph;
    QString temperatureShown;
};
