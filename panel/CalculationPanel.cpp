/*
 * A dialog that owns one Simulation and shows its outcome in a graph with a status line below. The
 * constructor chooses the kind of graph and connects the signals; runSimulation then runs the
 * engine to its end, loads the resulting file into the graph or reports the failure. Debug texts
 * and shift requests from the graph are passed on as the panel's own signals.
 */
#include "CalculationPanel.h"

#include "DataGraph.h"
#include "Icons.h"
#include "Settings.h"
#include "ShiftGraph.h"
#include "SpectraGraph.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

CalculationPanel::CalculationPanel(QWidget *parent, const QString &title, int panelNumber, bool shiftPanel)
    : QDialog(nullptr), panelNumber(panelNumber), shiftPanel(shiftPanel), engine(panelNumber, shiftPanel)
{
    setWindowTitle(title);
    setWindowIcon(glimmerlineIcon(QStringLiteral("calculationicon.bmp")));

    statusLabel = new QLabel(QStringLiteral("Ready..."));

    if (shiftPanel)
        graph = new ShiftGraph(this);
    else
        graph = new SpectraGraph(this);
    connect(graph, &DataGraph::debugPanel, this, &CalculationPanel::graphDebug);
    graph->setCaption(title);
    // The cast gives null for a graph that is no SpectraGraph, and the shift connection is then
    // left out.
    if (auto *spectraGraph = qobject_cast<SpectraGraph *>(graph))
        connect(spectraGraph, &SpectraGraph::shiftSignal, this, &CalculationPanel::showShifts);

    // The status line sits under the graph so a long run shows where it is.
    auto *layout = new QVBoxLayout;
    layout->addWidget(graph, 1);
    layout->addWidget(statusLabel, 0);
    setLayout(layout);

    connect(&engine, &Simulation::debugPanel, this, &CalculationPanel::debugPanel);

    // setParent() also clears the window type flags, so with a parent the dialog becomes a child
    // widget inside it instead of a window of its own.
    setParent(parent);
    // Closing such a panel destroys it, so no pointer to it may be used afterwards.
    if (shiftPanel)
        setAttribute(Qt::WA_DeleteOnClose);
    // Four of them tile a 1366 x 768 screen beside the settings form.
    setMinimumSize(340, 220);
}

CalculationPanel::~CalculationPanel() = default;

void CalculationPanel::runSimulation(Settings *settings, LineListCache *lineLists)
{
    // The cache is only lent for the run; the pointer is cleared again below, so the engine does
    // not hold on to it.
    engine.lineListCache = lineLists;
    const Simulation::RunResult result =
        engine.runPipeline(settings, [this](const QString &status) { setStatus(status); });
    engine.lineListCache = nullptr;

    switch (result.outcome) {
    case Simulation::Outcome::Completed:
        setStatus(QStringLiteral("Drawing graph..."));
        graph->loadFile(QString(engine.spectrumFile));
        temperatureShown = QString::fromStdString(settings->temp);
        graph->setCaption(windowTitle() + QStringLiteral(": ") + temperatureShown + QStringLiteral(" K"));
        if (const QString notice = engine.pixelWidthNotice(); !notice.isEmpty())
            emit pixelWidened(notice);
        break;
    // Nothing is reported from here, and the graph keeps what it showed before.
    case Simulation::Outcome::TemperatureError:
        break;
    case Simulation::Outcome::Failed:
        // The dispatcher shows a busy cursor during runs; the box waits for
        // the user, so it gets the ordinary pointer.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        QMessageBox::critical(this, QStringLiteral("Error!"), result.message, QMessageBox::Ok,
                              QMessageBox::NoButton);
        // Override cursors form a stack, so this brings back the cursor that was active before the
        // box.
        QApplication::restoreOverrideCursor();
        emit debugPanel(QStringLiteral("CalculationPanel::runSimulation() -> Error encountered."));
        break;
    }
    setStatus(QStringLiteral("Ready..."));
}

void CalculationPanel::setLimits(double x1, double x2, double y1, double y2)
{
    graph->setLimits(x1, x2, y1, y2);
}

QString CalculationPanel::statusText() const
{
    return statusLabel->text();
}

void CalculationPanel::graphDebug(const QString &text)
{
    emit debugPanel(text);
}

void CalculationPanel::showShifts(double xMin, double xMax, double yMin, double yMax)
{
    // The panel number tells the receiver which panel's limits these are.
    emit shiftSignal(panelNumber, xMin, xMax, yMin, yMax);
}

void CalculationPanel::setStatus(const QString &text)
{
    statusLabel->setText(text);
    // repaint() draws at once, where update() would wait for the event loop, which a run in
    // progress keeps from continuing.
    repaint();
}
