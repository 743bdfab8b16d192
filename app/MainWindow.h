#pragma once

#include "NistImportDialog.h"
#include "Simulation.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <vector>

class BatchWindow;
class CalculationPanel;
class DebugPanel;
class FitDialog;
class GraphTools;
class InputPanel;
class LinesWindow;
class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QSettings;
class QTextBrowser;
class ZoomDialog;
class ZoomSelectedDialog;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // Read by tests and by nothing else.
    DebugPanel *debugPanel() const { return outputPanel; }
    InputPanel *settingsForm() const { return inputPanel; }
    CalculationPanel *calculationPanel(int number) const;
    QMdiArea *panelArea() const { return mdiArea; }
    const std::vector<QPointer<QMdiArea>> &shiftWindows() const { return shiftAreas; }
    void setImportFileChoosers(ImportFileChoosers choosers) { importChoosers = std::move(choosers); }
    GraphTools *graphTools() const { return tools; }
    FitDialog *fitDialog() const { return fitDlg; }
    LinesWindow *linesWindow() const;
    BatchWindow *batchWindow() const;

    // Asks which file "Fit All Spectra in File..." fits; tests answer it.
    using SpectraFileChooser = std::function<QString(QWidget *parent, const QString &caption, const QString &suggested)>;
    SpectraFileChooser chooseSpectraFile;

signals:
    // Before its batch starts, so that tests can hold it.
    void batchWindowOpened(BatchWindow *window);

public:
    // "Glimmerline <version> (<year>)", as the about box gives it.
    static QString citation();
    // Where Help → Manual looks for the manual, first found first.
    static QStringList manualCandidates();
    QWidget *manualWindow() const;

protected:
    // Closing the window stops a running fit at once, so that the process
    // does not stay busy after the window is gone.
    void closeEvent(QCloseEvent *event) override;

private slots:
    void openDebugPanel();
    void hideDebugPanel();
    void runSimulation();
    void showShifts(int panelNumber, double xMin, double xMax, double yMin, double yMax);
    void zoomAllDialog();
    void zoomSelectedDialog();
    void zoomDialogHandler();
    void zoomSelectedDialogHandler();
    void showAllPanels();
    void importNistLineList();
    void openFitDialog();
    void fitAllSpectra();
    void openLinesWindow();
    void openBoltzmannPlot();
    void listOpenWindows();
    void showManual();

private:
    void createActions();
    void createMenus();
    void createStatusBar();
    void createGraphTools();
    void createFitMenu();
    // Made once, by whichever entry needs the fit dialog first.
    void makeFitDialog();
    void addLinesEntries(QMenu *fitMenu);
    void showAboutBox();
    void createHelpMenu();
    // Where the user's choices outlive the program, such as Detailed Axes.
    static QSettings userSettings();
    // The main panels' graphs under root follow "Detailed Axes".
    void applyAxesStyle(QWidget *root);
    // The model the panels draw with, as "Graph" → "Exact Line Shapes" says.
    Simulation::Model panelModel() const;
    QWidget *scrollableForm();
    void addNistImportEntry();

    QMdiArea *mdiArea;
    QMenu *fileMenu;
    QMenu *windowMenu;
    QMenu *outputMenu;
    QMenu *graphMenu;
    QAction *exitAct;
    QAction *clearOutputAct;
    QAction *loadConfigAct;
    QAction *saveConfigAct;
    QAction *saveDefaultAct;
    QAction *zoomAllAct;
    QAction *zoomSelectedAct;
    QAction *tileAct;
    QAction *showOutputAct;
    QAction *showAllPanelsAct;
    DebugPanel *outputPanel;
    QDockWidget *outputDock;
    // Stays in the status bar while status tips come and go.
    QLabel *readyLabel = nullptr;
    InputPanel *inputPanel;
    ZoomDialog *zoomAllDlg = nullptr;
    ZoomSelectedDialog *zoomSelectedDlg = nullptr;
    FitDialog *fitDlg = nullptr;
    QPointer<LinesWindow> linesWin;
    QPointer<BatchWindow> batchWin;
    QTextBrowser *manualWin = nullptr;
    // The drawn spectrum the fit dialog was last given.
    QString overlayGivenToFit;
    CalculationPanel *calculationPanel1;
    CalculationPanel *calculationPanel2;
    CalculationPanel *calculationPanel3;
    CalculationPanel *calculationPanel4;
    // Shift windows delete themselves when closed; QPointer forgets them.
    std::vector<QPointer<QMdiArea>> shiftAreas;
    QAction *importNistAct = nullptr;
    ImportFileChoosers importChoosers = standardFileChoosers();
    GraphTools *tools = nullptr;
    QAction *runAct = nullptr;
    QAction *detailedAxesAct = nullptr;
    QAction *exactLineShapesAct = nullptr;
    // The Window menu's entries for the comparison, shift and fit windows,
    // made afresh each time the menu opens.
    QList<QAction *> openWindowActs;
    // What the panels of the current run said about their camera pixels.
    QStringList pixelNotices;
};
