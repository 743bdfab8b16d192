/*
 * Builds the main window and directs the work between the settings form, the four calculation
 * panels, the output log and the windows opened beside them. A run takes its settings from the
 * form, passes them through the panels one after another and then has GraphTools refresh the
 * overlay and the comparison. Runs block the event loop, so a BusyGuard holds the run button
 * disabled for their duration. The fit, batch and line windows are made on demand and get the
 * measured spectrum currently drawn over the panels as their file or suggestion. The constructor's
 * order matters, because later steps insert into menus and connect to objects that earlier ones
 * made.
 */
#include "MainWindow.h"

#include "BatchWindow.h"
#include "CalculationPanel.h"
#include "DataGraph.h"
#include "DebugPanel.h"
#include "Graph.h"
#include "FitDialog.h"
#include "GlimmerlineVersion.h"
#include "GraphTools.h"
#include "LinesWindow.h"
#include "DataGraph.h"
#include "Graph.h"
#include "InputPanel.h"
#include "Settings.h"
#include "Shifts.h"
#include "WindowPlacement.h"
#include "ZoomDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QCloseEvent>
#include <QSettings>
#include <QStatusBar>
#include <QTextBrowser>
#include <QUrl>
#include <QWindow>

#include <array>
#include <string>
#include <vector>

namespace {

// The key is used both to restore the choice at start and to store it when toggled, so changing it
// makes stored choices go unread.
const QString detailedAxesKey = QStringLiteral("graph/detailedAxes");
const QString exactLineShapesKey = QStringLiteral("graph/exactLineShapes");

// Keeps the run button disabled and a busy cursor up while runs block the
// event loop; both are restored however the runs end.
class BusyGuard
{
public:
    // The button must outlive the guard. Its earlier state is not remembered: it is enabled at the
    // end whatever it was before. The run shortcuts ask the same button, so they are held off as
    // well.
    explicit BusyGuard(QPushButton *button) : button(button)
    {
        button->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyGuard()
    {
        // Override cursors form a stack, so the one set in the constructor has to be taken off
        // exactly once.
        QApplication::restoreOverrideCursor();
        button->setEnabled(true);
    }
    // A copy would restore the cursor a second time and enable the button while the first guard
    // still holds it.
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    QPushButton *button;
};

// A window system maps a new window asynchronously, and a graph that is not
// yet on screen paints nothing, so it would drop the zoom it is given. Input
// stays blocked meanwhile; the wait is bounded in case the window never shows.
void waitUntilExposed(QWidget *window)
{
    QElapsedTimer waited;
    waited.start();
    // The window has no handle until its native window exists, hence the test before isExposed().
    // Each pass handles events for at most 20 ms, and after 2000 ms the caller goes on regardless.
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

// The four main panels live as long as the window: the dispatcher and the
// zoom dialogs hold on to them. Closing one of their sub-windows therefore
// only hides it; "Show All Panels" brings it back.
class HideInsteadOfClose : public QObject
{
public:
    using QObject::QObject;

protected:
    // Ignoring the event and returning true keeps the sub-window's own close handling from running
    // at all. Every other event passes through untouched.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        // Valid because the filter is installed only on the sub-windows that addSubWindow()
        // returns, and those are widgets.
        static_cast<QWidget *>(watched)->hide();
        return true;
    }
};

// The dialog's fields are read afresh for every panel they are applied to.
template <typename LimitsDialog>
void applyDialogLimits(const LimitsDialog &dialog, CalculationPanel *panel)
{
    // Being a template, this serves the zoom dialog for all graphs and the one for selected graphs
    // alike; both have these four readers.
    panel->setLimits(dialog.xMinValue(), dialog.xMaxValue(), dialog.yMinValue(), dialog.yMaxValue());
}

} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr)
    , chooseSpectraFile([](QWidget *parent, const QString &caption, const QString &suggested) {
        // The default file dialog of fitAllSpectra(). The third argument is the file it starts
        // from, empty for none.
        return QFileDialog::getOpenFileName(parent, caption, suggested, MeasuredSpectrum::fileDialogFilter());
    })
{
    // The log and the form come first, because the connections, docks and actions below refer to
    // them.
    outputPanel = new DebugPanel;
    inputPanel = new InputPanel;

    // The numbers 1 to 4 are the ones calculationPanel(), the form's settings and the notices use.
    // The last argument is false here and true for the panels that showShifts() makes.
    calculationPanel1 = new CalculationPanel(this, QStringLiteral("Calculation for Temperature 1"), 1, false);
    calculationPanel2 = new CalculationPanel(this, QStringLiteral("Calculation for Temperature 2"), 2, false);
    calculationPanel3 = new CalculationPanel(this, QStringLiteral("Calculation for Temperature 3"), 3, false);
    calculationPanel4 = new CalculationPanel(this, QStringLiteral("Calculation for Temperature 4"), 4, false);

    mdiArea = new QMdiArea;

    auto *settingsDock = new QDockWidget(QStringLiteral("Settings"));
    settingsDock->setObjectName(QStringLiteral("settingsDock"));
    settingsDock->setWidget(scrollableForm());
    addDockWidget(Qt::LeftDockWidgetArea, settingsDock);
    inputPanel->show();

    outputDock = new QDockWidget(QStringLiteral("Output"));
    outputDock->setObjectName(QStringLiteral("outputDock"));
    outputDock->setWidget(outputPanel);
    addDockWidget(Qt::BottomDockWidgetArea, outputDock);
    outputPanel->show();

    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);

    // The tiler lays sub-windows out in reverse order of addition, so adding
    // panel 4 first shows panel 1 top left.
    auto *closeGuard = new HideInsteadOfClose(this);
    // The filter goes on the sub-window that wraps the panel, since that is what receives the
    // close event from its title bar.
    for (CalculationPanel *panel : {calculationPanel4, calculationPanel3, calculationPanel2, calculationPanel1})
        mdiArea->addSubWindow(panel)->installEventFilter(closeGuard);
    mdiArea->tileSubWindows();

    // Closing the log hides only the log itself; this connection takes the dock along.
    connect(outputPanel, &DebugPanel::debugHide, this, &MainWindow::hideDebugPanel);
    // The dock's own entry in the window's context menu shows the log too.
    connect(outputDock, &QDockWidget::visibilityChanged, outputPanel, [this](bool visible) {
        // A log that was closed stays hidden inside its dock, so a dock shown again by its own
        // entry would appear empty without this.
        if (visible)
            outputPanel->show();
    });
    connect(inputPanel, &InputPanel::debugPanel, outputPanel, &DebugPanel::debugMessage);
    connect(inputPanel->runButton, &QPushButton::clicked, this, &MainWindow::runSimulation);
    connect(calculationPanel1, &CalculationPanel::debugPanel, outputPanel, &DebugPanel::debugMessage);
    for (CalculationPanel *panel : {calculationPanel1, calculationPanel2, calculationPanel3, calculationPanel4})
        connect(panel, &CalculationPanel::shiftSignal, this, &MainWindow::showShifts);
    // Panels report during a run. Equal notices are kept once, in the order they first came, and
    // runSimulation() shows them when all four panels are done.
    for (CalculationPanel *panel : {calculationPanel1, calculationPanel2, calculationPanel3, calculationPanel4})
        connect(panel, &CalculationPanel::pixelWidened, this, [this](const QString &notice) {
            if (!pixelNotices.contains(notice))
                pixelNotices << notice;
        });

    // The order of these calls is fixed by what they use: the menus take the actions, the import
    // entry needs the File menu and Exit, the Fit menu is placed before the Window menu, and
    // GraphTools adds to both File and Window.
    createActions();
    createMenus();
    addNistImportEntry();
    createFitMenu();
    createStatusBar();
    createGraphTools();
    // Last before Exit, below the entries the other tools put there.
    fileMenu->insertAction(exitAct, runAct);
    fileMenu->insertSeparator(exitAct);
    // Needs the Detailed Axes action for its state and the panels already inside the window,
    // because it searches the widget tree for them.
    applyAxesStyle(this);

    setWindowTitle(QStringLiteral("Glimmerline"));
    showMaximized();
    // A few lines of log are enough at first; the panels need the height.
    resizeDocks({outputDock}, {8 * outputPanel->fontMetrics().lineSpacing()}, Qt::Vertical);

    // Comes after the connections above, so that anything the form reports while loading reaches
    // the log.
    inputPanel->loadDefaultSettings();
    // The box is modal, so the constructor returns only when the user has closed it.
    showAboutBox();
}

MainWindow::~MainWindow() = default;

// The form is taller than a laptop screen leaves room for; in a scroll area
// the window still fits, with the status bar and the output log in view.
QWidget *MainWindow::scrollableForm()
{
    // The scroll area takes over the form. inputPanel remains a plain pointer to it, used
    // throughout this class.
    auto *scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("settingsScroller"));
    scroller->setWidget(inputPanel);
    // Lets the form grow with the dock; at a fixed size it would leave the extra width empty.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wide enough for the form beside a vertical scroll bar.
    scroller->setMinimumWidth(inputPanel->minimumSizeHint().width()
                              + scroller->verticalScrollBar()->sizeHint().width());
    return scroller;
}

CalculationPanel *MainWindow::calculationPanel(int number) const
{
    const std::array<CalculationPanel *, 4> panels{calculationPanel1, calculationPanel2, calculationPanel3,
                                                   calculationPanel4};
    // Panel 1 is entry 0; a number outside 1 to 4 gives null. The loops in this class run from 1
    // to 4 and use the result unchecked.
    return number >= 1 && number <= 4 ? panels[number - 1] : nullptr;
}

QString MainWindow::citation()
{
    return QStringLiteral("Glimmerline %1 (%2)")
        .arg(QLatin1String(glimmerlineVersion), QLatin1String(glimmerlineReleaseYear));
}

void MainWindow::showAboutBox()
{
    QMessageBox::about(
        this, QStringLiteral("About Glimmerline"),
        QStringLiteral("<p><b>Glimmerline</b></p>"
                       "<p>Glimmerline simulates the optical emission spectrum that a spectrometer with a "
                       "camera records from a gas, at up to four temperatures side by side.</p>"
                       "<p>If you use Glimmerline in published work, please cite it.</p>"
                       "<p>%1</p>"
                       "<p>Made by the Glimmerline developers.</p>")
            .arg(citation()));
}

void MainWindow::createActions()
{
    // Only text and status tip are set here. What an action does is connected at each place, since
    // the receivers differ.
    const auto makeAction = [this](const QString &text, const QString &tip) {
        auto *action = new QAction(text, this);
        action->setStatusTip(tip);
        return action;
    };

    loadConfigAct = makeAction(QStringLiteral("Load Configuration File"),
                               QStringLiteral("Load a different configuration file"));
    connect(loadConfigAct, &QAction::triggered, inputPanel, &InputPanel::loadCustom);
    saveDefaultAct = makeAction(QStringLiteral("Save Configuration as Default"),
                                QStringLiteral("Save this configuration as default"));
    connect(saveDefaultAct, &QAction::triggered, inputPanel, &InputPanel::saveAsDefault);
    saveConfigAct = makeAction(QStringLiteral("Save Configuration File"), QStringLiteral("Save this configuration"));
    connect(saveConfigAct, &QAction::triggered, inputPanel, &InputPanel::saveAsCustom);

    exitAct = makeAction(QStringLiteral("Exit"), QStringLiteral("Exit the application"));
    exitAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Also from the fit dialog and the other windows the program opens.
    exitAct->setShortcutContext(Qt::ApplicationShortcut);
    // Closing the windows, instead of ending the event loop directly, sends this window its close
    // event, and closeEvent() then closes the fit dialog too.
    connect(exitAct, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    runAct = makeAction(QStringLiteral("Run Simulation"), QStringLiteral("Run the four panels with the form's settings"));
    runAct->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    // The form's button stays the one place a run starts from, so that its
    // disabled state during a run also holds for the keys.
    connect(runAct, &QAction::triggered, inputPanel->runButton, [this] {
        if (inputPanel->runButton->isEnabled())
            inputPanel->runButton->click();
    });

    zoomAllAct = makeAction(QStringLiteral("Zoom All"), QStringLiteral("Zoom all main graphs"));
    connect(zoomAllAct, &QAction::triggered, this, &MainWindow::zoomAllDialog);
    zoomSelectedAct = makeAction(QStringLiteral("Zoom Selected Graphs"), QStringLiteral("Zoom selected graphs"));
    connect(zoomSelectedAct, &QAction::triggered, this, &MainWindow::zoomSelectedDialog);

    tileAct = makeAction(QStringLiteral("Tile Windows"), QStringLiteral("Tile the four windows"));
    connect(tileAct, &QAction::triggered, mdiArea, &QMdiArea::tileSubWindows);
    showAllPanelsAct = makeAction(QStringLiteral("Show All Panels"),
                                  QStringLiteral("Show the four calculation panels again and tile them"));
    // The way back for panels whose sub-windows were closed, since closing only hid them.
    connect(showAllPanelsAct, &QAction::triggered, this, &MainWindow::showAllPanels);
    clearOutputAct = makeAction(QStringLiteral("Clear Output Panel"),
                                QStringLiteral("Clear the text in the output panel"));
    // The log's own clear(), which drops the lines still waiting to be flushed along with those
    // already shown.
    connect(clearOutputAct, &QAction::triggered, outputPanel, &DebugPanel::clear);

    detailedAxesAct = makeAction(QStringLiteral("Detailed Axes"),
                                 QStringLiteral("Round tick values, intensity numbers and axis titles on the panels"));
    detailedAxesAct->setCheckable(true);
    // Set before the connection below, so restoring the choice neither writes it back nor restyles
    // anything. With nothing stored the axes start plain.
    detailedAxesAct->setChecked(userSettings().value(detailedAxesKey, false).toBool());
    // Applies at once to the main panels and to the open shift windows. Closed shift windows have
    // been deleted, and their guarded pointers are null and passed over.
    connect(detailedAxesAct, &QAction::toggled, this, [this](bool on) {
        userSettings().setValue(detailedAxesKey, on);
        applyAxesStyle(this);
        for (const QPointer<QMdiArea> &shiftArea : shiftAreas)
            if (shiftArea)
                applyAxesStyle(shiftArea);
    });

    exactLineShapesAct = makeAction(QStringLiteral("Exact Line Shapes"),
                                    QStringLiteral("Compute the panels with the fit's exact model on the requested "
                                                   "pixels instead of the classic grid pipeline"));
    exactLineShapesAct->setCheckable(true);
    exactLineShapesAct->setChecked(userSettings().value(exactLineShapesKey, false).toBool());
    // Only stores the choice. panelModel() reads the action when a panel is run, so curves already
    // drawn stay as they are until the next run.
    connect(exactLineShapesAct, &QAction::toggled, this,
            [](bool on) { userSettings().setValue(exactLineShapesKey, on); });

    showOutputAct = makeAction(QStringLiteral("Show Output Panel"),
                               QStringLiteral("Show the output panel again after it was closed"));
    connect(showOutputAct, &QAction::triggered, this, &MainWindow::openDebugPanel);
}

// Has to run after createActions(). Entries that other steps add later are placed relative to
// exitAct or appended to the Window menu.
void MainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->addAction(loadConfigAct);
    fileMenu->addAction(saveConfigAct);
    fileMenu->addAction(saveDefaultAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    graphMenu = menuBar()->addMenu(QStringLiteral("&Graph"));
    graphMenu->addAction(zoomSelectedAct);
    graphMenu->addAction(zoomAllAct);
    graphMenu->addSeparator();
    graphMenu->addAction(detailedAxesAct);
    graphMenu->addAction(exactLineShapesAct);

    windowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    windowMenu->addAction(tileAct);
    windowMenu->addAction(showAllPanelsAct);
    outputMenu = new QMenu(QStringLiteral("Output"), this);
    outputMenu->addAction(clearOutputAct);
    windowMenu->addMenu(outputMenu);
    windowMenu->addAction(showOutputAct);
    // The list of windows is rebuilt at the moment the menu opens, so no other code has to keep it
    // up to date when windows come, go or change their title.
    connect(windowMenu, &QMenu::aboutToShow, this, &MainWindow::listOpenWindows);
    createHelpMenu();
}

void MainWindow::createHelpMenu()
{
    QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction *manualAct = helpMenu->addAction(QStringLiteral("Manual"));
    manualAct->setShortcut(QKeySequence::HelpContents);
    manualAct->setStatusTip(QStringLiteral("Read how to use Glimmerline"));
    connect(manualAct, &QAction::triggered, this, &MainWindow::showManual);
    helpMenu->addSeparator();
    QAction *aboutAct = helpMenu->addAction(QStringLiteral("About Glimmerline"));
    aboutAct->setStatusTip(QStringLiteral("The version and how to cite Glimmerline"));
    connect(aboutAct, &QAction::triggered, this, &MainWindow::showAboutBox);
}

// The order is the order of preference, as showManual() takes the first candidate that exists.
QStringList MainWindow::manualCandidates()
{
    // Installed beside the program, then the source tree it was built from.
    const QString programDir = QCoreApplication::applicationDirPath();
    // This path is fixed when the program is built, so it helps only on a machine where that
    // source tree is still present.
    const QString sourceDir = QString::fromUtf8(GLIMMERLINE_MANUAL_SOURCE_DIR);
    return {programDir + QStringLiteral("/../share/doc/glimmerline/README.md"), sourceDir + QStringLiteral("/README.md")};
}

QWidget *MainWindow::manualWindow() const
{
    return manualWin;
}

void MainWindow::showManual()
{
    QString found;
    // Once a file is found the later candidates are skipped. The canonical path resolves the "/.."
    // in the installed candidate, which would otherwise show up in the window title.
    for (const QString &candidate : manualCandidates())
        if (found.isEmpty() && QFileInfo(candidate).isFile())
            found = QFileInfo(candidate).canonicalFilePath();
    if (found.isEmpty()) {
        QStringList places;
        // A missing file has no canonical path, so here the dots are only tidied out of the text.
        for (const QString &candidate : manualCandidates())
            places << QDir::cleanPath(candidate);
        QMessageBox::information(this, QStringLiteral("Manual"),
                                 QStringLiteral("The manual was not found. It was looked for in:\n")
                                     + places.join(QLatin1Char('\n')));
        return;
    }
    // The window is a child of the main window and is not deleted on closing, so later calls find
    // it again with its size and place.
    if (!manualWin) {
        manualWin = new QTextBrowser(this);
        manualWin->setWindowFlag(Qt::Window);
        manualWin->setObjectName(QStringLiteral("manualWindow"));
        // Links to the web go to the system's browser; those within the manual stay here.
        manualWin->setOpenExternalLinks(true);
        WindowPlacement::makeListed(manualWin);
        manualWin->resize(WindowPlacement::fittedSize(manualWin, QSize(900, 800)));
    }
    // Set at every opening, so a window left on a page reached through a link returns to the
    // manual.
    manualWin->setSource(QUrl::fromLocalFile(found), QTextDocument::MarkdownResource);
    manualWin->setWindowTitle(QStringLiteral("Glimmerline Manual – ") + QDir::toNativeSeparators(found));
    manualWin->show();
    WindowPlacement::keepOnScreen(manualWin);
    manualWin->raise();
    manualWin->activateWindow();
}

void MainWindow::listOpenWindows()
{
    // Deleting an action also takes it out of the menu. The list has to be emptied right after, as
    // its pointers no longer lead anywhere.
    qDeleteAll(openWindowActs);
    openWindowActs.clear();
    QList<QWidget *> listed;
    // Only windows that carry the listed property are offered, and of these only the visible ones.
    // Sub-windows and docks in place are not top-level widgets and do not appear.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->property(WindowPlacement::listedProperty).toBool() && widget->isVisible())
            listed << widget;
    if (listed.isEmpty())
        return;
    // The separator is kept with the entries, so the next rebuild removes it too and separators do
    // not pile up.
    openWindowActs << windowMenu->addSeparator();
    for (QWidget *listedWindow : listed) {
        QAction *entry = windowMenu->addAction(listedWindow->windowTitle());
        entry->setStatusTip(QStringLiteral("Bring this window to the front"));
        // The window is the connection's context as well as what the lambda captures. If it is
        // deleted the connection goes with it, and the captured pointer is never used afterwards.
        connect(entry, &QAction::triggered, listedWindow, [listedWindow] {
            // Also brings a minimised window back, which raising alone would not do.
            listedWindow->showNormal();
            listedWindow->raise();
            listedWindow->activateWindow();
        });
        openWindowActs << entry;
    }
}

void MainWindow::createFitMenu()
{
    auto *fitAct = new QAction(QStringLiteral("Fit Measured Spectrum..."), this);
    fitAct->setStatusTip(QStringLiteral("Fit temperature and instrument to a measured spectrum"));
    connect(fitAct, &QAction::triggered, this, &MainWindow::openFitDialog);
    auto *fitMenu = new QMenu(QStringLiteral("F&it"), this);
    fitMenu->addAction(fitAct);
    auto *fitAllAct = new QAction(QStringLiteral("Fit All Spectra in File..."), this);
    fitAllAct->setStatusTip(QStringLiteral("Fit every spectrum of a file with the fit dialog's settings"));
    connect(fitAllAct, &QAction::triggered, this, &MainWindow::fitAllSpectra);
    fitMenu->addAction(fitAllAct);
    addLinesEntries(fitMenu);
    // Needs the Window menu from createMenus(). Inserting before it places Fit between Graph and
    // Window.
    menuBar()->insertMenu(windowMenu->menuAction(), fitMenu);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing the dialog cancels its fit; its job is joined when it ends.
    if (fitDlg)
        fitDlg->close();
    QMainWindow::closeEvent(event);
}

// There are three cases: no dialog yet, so one is made; a hidden and idle one, which reloads the
// form; and an open or busy one, which keeps its values. The measured file is then decided
// separately, and the dialog is brought forward in each case.
void MainWindow::openFitDialog()
{
    if (!fitDlg)
        makeFitDialog();
    // An open dialog comes to the front as it is, with what the user typed;
    // a running fit keeps the values it started with.
    else if (!fitDlg->isVisible() && !fitDlg->isRunning())
        fitDlg->loadFromForm();
    // The spectrum drawn over the panels is the one to fit, unless the
    // dialog is busy; an open dialog takes it only when another spectrum was
    // drawn since, so that a file typed there stays.
    if (const MeasuredSpectrum::Spectrum *measured = tools->measuredSpectrum(); measured && !fitDlg->isRunning()
        && (!fitDlg->isVisible() || measured->fileName != overlayGivenToFit)) {
        fitDlg->setMeasuredFile(measured->fileName);
        // Example: the overlay's a.csv was handed over and the user then typed b.csv. While the
        // dialog stays open b.csv is kept, until the overlay comes from a file other than a.csv.
        overlayGivenToFit = measured->fileName;
    }
    fitDlg->show();
    fitDlg->raise();
    fitDlg->activateWindow();
}

// Kept apart from openFitDialog() because the batch needs the dialog's settings without showing
// it. It uses tools, so it may run only after createGraphTools().
void MainWindow::makeFitDialog()
{
    fitDlg = new FitDialog(inputPanel, this);
    // From here on the dialog's response file also divides the overlay, even when the dialog
    // itself is never shown.
    connect(fitDlg, &FitDialog::responseFileChanged, tools, &GraphTools::setResponseFile);
}

BatchWindow *MainWindow::batchWindow() const
{
    return batchWin;
}

// Fits all spectra of one file with the settings of the fit dialog. Settings and file are both
// checked before a window is made, so a failure leaves nothing behind but a message and a log
// line.
void MainWindow::fitAllSpectra()
{
    const QString caption = QStringLiteral("Fit All Spectra in File");
    const MeasuredSpectrum::Spectrum *shown = tools->measuredSpectrum();
    // Suggests the file drawn over the panels, but another may be chosen; the overlay is not
    // changed by this.
    const QString fileName = chooseSpectraFile(this, caption, shown ? shown->fileName : QString());
    if (fileName.isEmpty())
        return;
    // The fit dialog's settings are the batch's, whether it was opened or not.
    if (!fitDlg)
        makeFitDialog();
    Fit::Problem problem;
    auto set = std::make_shared<MeasuredSpectrum::SpectrumSet>();
    try {
        // The settings are gathered before the file is read, so an error in them is reported
        // without waiting for a long file.
        problem = fitDlg->problemWithoutSpectrum();
        *set = MeasuredSpectrum::readSet(fileName);
        // The fit compares against wavelengths, so a set that only has pixel positions is refused
        // here. The handler below reports it like a reading error.
        if (set->axis == MeasuredSpectrum::AxisKind::Pixel)
            throw MeasuredSpectrum::ReadError(QStringLiteral("%1 carries no wavelength calibration: its axis is in pixels")
                                                  .arg(QFileInfo(fileName).fileName())
                                                  .toStdString());
    } catch (const std::exception &error) {
        const QString message = QString::fromStdString(error.what());
        outputPanel->debugMessage(QStringLiteral("MainWindow::fitAllSpectra() -> ") + message);
        QMessageBox::warning(this, caption, message);
        return;
    }
    outputPanel->debugMessage(QStringLiteral("MainWindow::fitAllSpectra() -> %1: %2 spectra")
                                  .arg(fileName)
                                  .arg(set->spectra.size()));
    // Each batch gets a window of its own, and batchWin points to the latest. The signal goes out
    // before start(), so a receiver can attach to the window before the first fit begins.
    batchWin = new BatchWindow(this);
    emit batchWindowOpened(batchWin);
    // Both objects are handed over and must not be used after this line, which is why the log line
    // that counts the spectra stands above it.
    batchWin->start(std::move(problem), std::move(set));
    batchWin->show();
    batchWin->raise();
    batchWin->activateWindow();
}

void MainWindow::createStatusBar()
{
    readyLabel = new QLabel(QStringLiteral("Ready"));
    readyLabel->setObjectName(QStringLiteral("readyLabel"));
    statusBar()->addPermanentWidget(readyLabel);
}

// Runs late in the constructor, because it needs the panels, the log and the finished File and
// Window menus.
void MainWindow::createGraphTools()
{
    tools = new GraphTools(this, {calculationPanel1, calculationPanel2, calculationPanel3, calculationPanel4},
                           outputPanel);
    tools->addMenuEntries(fileMenu, exitAct, windowMenu);
    // Connects the main panels' graphs only. The graphs of a shift window are connected in
    // showShifts() once they exist.
    for (int number = 1; number <= 4; ++number)
        tools->watchGraphs(calculationPanel(number));
}

QSettings MainWindow::userSettings()
{
    // A fresh object for each access: its destructor writes out what was changed, so a choice is
    // stored as soon as the calling statement ends.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Glimmerline"),
                     QStringLiteral("glimmerline"));
}

// Asked anew before each panel's run, by the main run and by the shift windows alike, so both
// follow the same menu entry.
Simulation::Model MainWindow::panelModel() const
{
    return exactLineShapesAct->isChecked() ? Simulation::Model::Exact : Simulation::Model::Classic;
}

// Reaches only panels below root. Shift windows have no parent and are therefore not found from
// the main window, so they are passed in separately.
void MainWindow::applyAxesStyle(QWidget *root)
{
    const bool on = detailedAxesAct->isChecked();
    for (CalculationPanel *panel : root->findChildren<CalculationPanel *>())
        panel->dataGraph()->graph->setDetailedAxes(on);
}

void MainWindow::openDebugPanel()
{
    // Back in its bottom dock, whether the dock was closed, floating or
    // moved, or the log itself was closed.
    if (outputDock->widget() != outputPanel)
        outputDock->setWidget(outputPanel);
    // Docked again before the area is compared, so that a floating log returns into the window and
    // is then moved to the bottom if it belongs elsewhere.
    outputDock->setFloating(false);
    if (dockWidgetArea(outputDock) != Qt::BottomDockWidgetArea)
        addDockWidget(Qt::BottomDockWidgetArea, outputDock);
    // The log and its dock can have been hidden independently, so both are shown.
    outputPanel->show();
    outputDock->show();
    outputDock->raise();
}

void MainWindow::hideDebugPanel()
{
    // The log closed itself; its dock goes with it rather than stay empty.
    // The log keeps collecting lines meanwhile.
    outputDock->hide();
}

// Checks the form, runs the four panels in turn and then refreshes what depends on them. Both
// checks come before anything is touched, so a refused run leaves the curves and the notices of
// the last one as they were.
void MainWindow::runSimulation()
{
    if (!inputPanel->inputsValid()) {
        QMessageBox::critical(this, QStringLiteral("Error!"), QStringLiteral("One or more inputs are invalid."),
                              QMessageBox::Ok);
        return;
    }
    // A temperature that is not a number would skip its panel without a
    // word, and the panel's old curve would pass for the new one.
    if (const QString problem = inputPanel->temperatureProblem(); !problem.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Error!"), problem, QMessageBox::Ok);
        return;
    }

    // Holds to the end of the function, so the button and the cursor come back only after the
    // overlay and the comparison have been updated too.
    BusyGuard busy(inputPanel->runButton);
    // The panels add to this list while they run; without clearing it the notices of the previous
    // run would be repeated.
    pixelNotices.clear();
    // One cache is passed to all four panels and ends with this run, so nothing in it carries over
    // to the next.
    LineListCache lineLists;
    std::vector<std::string> temperatures;
    for (int number = 1; number <= 4; ++number)
        temperatures.push_back(inputPanel->panelTemperature(number));
    // Announced before the first panel starts, so the cache knows all four temperatures from the
    // outset and not one at a time.
    lineLists.voigtPass.expectTemperatures(std::move(temperatures));
    for (int number = 1; number <= 4; ++number) {
        outputPanel->debugMessage(QStringLiteral("MainWindow::runSimulation -> Calling calculation_panel ")
                                  + QString::number(number));
        Settings *settings = inputPanel->getCurrentSettings(number);
        // The model has to be set before the run it applies to, and is set every time because the
        // menu entry may have been toggled since.
        calculationPanel(number)->simulation().model = panelModel();
        calculationPanel(number)->runSimulation(settings, &lineLists);
    }
    // Once after all four: an update inside the loop would compare new curves with old ones.
    tools->spectraChanged();
    // Said once per run, after the specified lines, whichever panels met it.
    for (const QString &notice : std::as_const(pixelNotices)) {
        outputPanel->debugMessage(QStringLiteral("MainWindow::runSimulation -> ") + notice);
        // Each message replaces the one before it, so with several notices the status bar ends on
        // the last, while the log holds them all.
        statusBar()->showMessage(notice);
    }
}

// Opens a window with one panel for each entry of the shift table and runs them all for the
// temperature of the given panel. The four limits are applied to each of them, so the shifted
// spectra can be compared over the same range.
void MainWindow::showShifts(int panelNumber, double xMin, double xMax, double yMin, double yMax)
{
    BusyGuard busy(inputPanel->runButton);

    Settings *settings = inputPanel->getCurrentSettings(panelNumber);

    auto *shiftArea = new QMdiArea;
    // Held by guarded pointer. The window deletes itself on closing, and the Detailed Axes handler
    // then finds null here.
    shiftAreas.push_back(shiftArea);
    shiftArea->setAttribute(Qt::WA_DeleteOnClose);

    std::vector<CalculationPanel *> shiftPanels;
    // The panels are created in table order and looked up below by panelNumber - 1, so the table's
    // numbers have to run from 1 in that order.
    for (const ShiftEntry &entry : shiftTable())
        shiftPanels.push_back(
            new CalculationPanel(shiftArea, QString::fromUtf8(entry.title), entry.panelNumber, true));

    shiftArea->setWindowTitle(QStringLiteral("Shifts for temperature = ") + QString::fromStdString(settings->temp)
                              + QStringLiteral(" K"));
    // Added last to first so that the tiler shows -3/4 top left and the
    // shifts in reading order.
    for (auto panel = shiftPanels.rbegin(); panel != shiftPanels.rend(); ++panel)
        shiftArea->addSubWindow(*panel);
    // Room for the six tiles at their smallest: a panel out of sight is
    // never painted, so it would neither plot its spectrum nor take the zoom.
    // The screen bounds it: a window wider than the screen hides its right
    // column and its title-bar buttons.
    const QSize tile = shiftArea->subWindowList().constFirst()->minimumSizeHint();
    // Three tiles across and two down: a smallest tile of 300 by 250 pixels asks for 900 by 500,
    // which is then fitted to the screen.
    shiftArea->resize(WindowPlacement::fittedSize(shiftArea, QSize(3 * tile.width(), 2 * tile.height())));
    WindowPlacement::makeListed(shiftArea);
    // Has to follow addSubWindow(), because the panels are found by searching below the area.
    applyAxesStyle(shiftArea);
    shiftArea->tileSubWindows();
    shiftArea->show();
    // Before the runs, since the limits set after each of them need a graph that is already on
    // screen.
    waitUntilExposed(shiftArea);
    tools->watchGraphs(shiftArea);

    LineListCache lineLists;
    // The callback runs each panel with the very Settings object given to runShifted(), so
    // whatever that changes in it for a shift is what the panel computes. The model and the shared
    // cache are treated as in the main run.
    runShifted(*settings, [&](const ShiftEntry &shift) {
        CalculationPanel *panel = shiftPanels[shift.panelNumber - 1];
        panel->simulation().model = panelModel();
        panel->runSimulation(settings, &lineLists);
        // Set after the run, when the panel has the spectrum that the limits are meant for.
        panel->setLimits(xMin, xMax, yMin, yMax);
    });
}

// exec() returns only after the dialog has ended, and both ways of ending it lead to the handler.
// The pointer is a member because the handler takes no arguments and reads the result and limits
// from there.
void MainWindow::zoomAllDialog()
{
    zoomAllDlg = new ZoomDialog(this);
    connect(zoomAllDlg, &QDialog::accepted, this, &MainWindow::zoomDialogHandler);
    connect(zoomAllDlg, &QDialog::rejected, this, &MainWindow::zoomDialogHandler);
    zoomAllDlg->exec();
}

void MainWindow::zoomSelectedDialog()
{
    zoomSelectedDlg = new ZoomSelectedDialog(this);
    connect(zoomSelectedDlg, &QDialog::accepted, this, &MainWindow::zoomSelectedDialogHandler);
    connect(zoomSelectedDlg, &QDialog::rejected, this, &MainWindow::zoomSelectedDialogHandler);
    zoomSelectedDlg->exec();
}

void MainWindow::zoomDialogHandler()
{
    // A rejected dialog also arrives here; it changes no limits and is only closed.
    if (zoomAllDlg->result() == QDialog::Accepted) {
        for (int number = 1; number <= 4; ++number)
            applyDialogLimits(*zoomAllDlg, calculationPanel(number));
    }
    zoomAllDlg->close();
}

void MainWindow::zoomSelectedDialogHandler()
{
    if (zoomSelectedDlg->result() == QDialog::Accepted) {
        // Entry 0 stands for panel 1, so the loop below looks up number - 1. The choice is read
        // once, before limits are applied to the first panel.
        const std::array<bool, 4> selected{
            zoomSelectedDlg->temperature1Selected(), zoomSelectedDlg->temperature2Selected(),
            zoomSelectedDlg->temperature3Selected(), zoomSelectedDlg->temperature4Selected()};
        for (int number = 1; number <= 4; ++number) {
            if (selected[number - 1])
                applyDialogLimits(*zoomSelectedDlg, calculationPanel(number));
        }
    }
    zoomSelectedDlg->close();
}

void MainWindow::showAllPanels()
{
    for (int number = 1; number <= 4; ++number) {
        // Also out of minimised or maximised state, so the tiling shows all four.
        calculationPanel(number)->parentWidget()->showNormal();
        // Showing the sub-window is not enough if the panel inside it was hidden itself, so the
        // panel is shown as well.
        calculationPanel(number)->show();
    }
    // Left until all four are visible again, because the tiler gives hidden sub-windows no place.
    mdiArea->tileSubWindows();
}

// Needs the File menu with Exit already in it. The entries GraphTools inserts later also go
// directly above Exit and so land below this one.
void MainWindow::addNistImportEntry()
{
    importNistAct = new QAction(QStringLiteral("Import NIST Line List..."), this);
    importNistAct->setStatusTip(QStringLiteral("Make a line-list file from a NIST ASD lines export"));
    connect(importNistAct, &QAction::triggered, this, &MainWindow::importNistLineList);
    // With the other file operations, kept apart from Exit.
    fileMenu->insertAction(exitAct, importNistAct);
    fileMenu->insertSeparator(exitAct);
}

void MainWindow::importNistLineList()
{
    NistImportDialog dialog(this, importChoosers);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The new list goes straight into the form's file field and is there for the next run; no run
    // is started from here. A cancelled import has returned above and leaves the field alone.
    inputPanel->inputFileEdit->setText(dialog.writtenFile());
    outputPanel->debugMessage(QStringLiteral("MainWindow::importNistLineList() -> Wrote ") + dialog.writtenFile());
    outputPanel->debugMessage(QStringLiteral("MainWindow::importNistLineList() -> ") + dialog.summary());
}

LinesWindow *MainWindow::linesWindow() const
{
    return linesWin;
}

// Called while the Fit menu is being built, so these entries come below the two fits, set off by a
// separator.
void MainWindow::addLinesEntries(QMenu *fitMenu)
{
    auto *identifyAct = new QAction(QStringLiteral("Identify Lines..."), this);
    identifyAct->setStatusTip(QStringLiteral("Find the peaks of the measured spectrum and name them from the line list"));
    connect(identifyAct, &QAction::triggered, this, &MainWindow::openLinesWindow);
    auto *boltzmannAct = new QAction(QStringLiteral("Boltzmann Plot..."), this);
    boltzmannAct->setStatusTip(QStringLiteral("The temperature from the identified lines' Boltzmann plot"));
    connect(boltzmannAct, &QAction::triggered, this, &MainWindow::openBoltzmannPlot);
    fitMenu->addSeparator();
    fitMenu->addAction(identifyAct);
    fitMenu->addAction(boltzmannAct);
}

// Makes the window at the first use and afterwards brings the same one forward, handing it the
// drawn spectrum each time.
void MainWindow::openLinesWindow()
{
    if (!linesWin) {
        // Bare pointers are enough: the main panels exist as long as this window does, and closing
        // one only hides it.
        std::vector<Graph *> graphs;
        for (int number = 1; number <= 4; ++number)
            graphs.push_back(calculationPanel(number)->dataGraph()->graph);
        linesWin = new LinesWindow(inputPanel, graphs, this);
        // Follows files opened or closed from now on. A file that was already open sent its signal
        // before this connection existed, which is why it is handed over below.
        connect(tools, &GraphTools::measuredFileChanged, linesWin, &LinesWindow::drawnSpectrumChanged);
        // Called when the lines window wants the values, not now, so it sees the fit dialog as it
        // is at that time. Without a dialog the sources stay empty, and none is created for this.
        linesWin->fitSources = [this] {
            LinesWindow::FitSources sources;
            if (fitDlg) {
                sources.lineLists = fitDlg->otherSpeciesLineLists();
                sources.responseFile = fitDlg->responseFile();
            }
            return sources;
        };
    }
    // The spectrum drawn over the panels is the one to identify.
    if (const MeasuredSpectrum::Spectrum *measured = tools->measuredSpectrum())
        linesWin->setMeasuredFile(measured->fileName);
    linesWin->show();
    linesWin->raise();
    linesWin->activateWindow();
}

// Goes through the lines window, because the plot is made from its analysis. The lines are
// identified first only if that has not been done and a file is named; a field holding nothing but
// spaces counts as empty.
void MainWindow::openBoltzmannPlot()
{
    openLinesWindow();
    if (!linesWin->analysis() && !linesWin->measuredFileEdit->text().trimmed().isEmpty())
        linesWin->identify();
    // Asked again, since identify() may have been skipped or have ended without an analysis. Then
    // the lines window alone stays in front.
    if (linesWin->analysis())
        linesWin->showBoltzmannPlot();
}
