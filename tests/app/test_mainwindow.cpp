/*
 * Drives a real MainWindow the way a user would, through form fields, buttons, menu actions and
 * key presses, and checks what comes back in the log, the message boxes, the graphs and the files
 * written. QTEST_MAIN runs the private slots; a slot whose name ends in _data supplies the rows
 * for the slot named before that suffix. A ModalCloser is created ahead of the window because the
 * window's constructor already opens message boxes, whose titles and texts the closer collects.
 * The tests share a temporary directory as current directory and one settings file, so spectra
 * written by one test are still there for the next. Helpers in the unnamed namespace and in the
 * class find actions by their text, fill the form and split the log into lines.
 */
#include "CalculationPanel.h"
#include "DebugPanel.h"
#include "InputPanel.h"
#include "MainWindow.h"
#include "GraphTools.h"
#include "Settings.h"
#include "Graph.h"
#include "DataGraph.h"
#include "SpectraGraph.h"
#include "SpectrumFile.h"
#include "ZoomDialog.h"
#include "GlimmerlineVersion.h"
#include "ModalCloser.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <stdexcept>
#include <new>
#include <QToolButton>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QStatusTipEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <QSet>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QLocale>
#include <cmath>

#include <memory>

namespace {

// Separators become "---", so a comparison with the result checks the grouping of a menu as well
// as its entries. Mnemonic ampersands stay in the texts.
QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// Records each text a label shows when it is painted: a run repaints its
// panel after every status change, so each one is seen.
class StatusRecorder : public QObject
{
public:
    // The recorder keeps only a reference to the list, so the list must be declared before it and
    // outlive it.
    StatusRecorder(QLabel *label, QStringList &shown) : label(label), shown(shown)
    {
        label->installEventFilter(this);
    }

protected:
    // Works on paint events and not on text changes, so a status that is set but never painted is
    // missing from the list. Only a repeat of the last entry is dropped: painting A, A, B, A gives
    // A, B, A.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && (shown.isEmpty() || shown.last() != label->text()))
            shown << label->text();
        // Returning false passes the event on; with true the label would no longer paint itself.
        return false;
    }

private:
    QLabel *label;
    QStringList &shown;
};

// Searches the window's whole object tree, so entries of submenus are found too. If several
// actions carry the text, the last one found is triggered. With no match QVERIFY2 records the
// failure and leaves the helper before the null pointer is used.
void triggerAction(QMainWindow &window, const QString &text)
{
    QAction *found = nullptr;
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text() == text)
            found = action;
    QVERIFY2(found, qPrintable(text));
    found->trigger();
}

// The title has to be given with its ampersand, as in "F&it", because it is compared with the raw
// action text. Gives null when no menu matches, so callers that use the result directly rely on
// the title being right.
QMenu *menuNamed(QMainWindow &window, const QString &title)
{
    for (QAction *action : window.menuBar()->actions())
        if (action->text() == title)
            return action->menu();
    return nullptr;
}

// Sets the default locale for one test and gives the earlier one back.
class LocaleGuard
{
public:
    // The member "original" is constructed before this body runs. A default-constructed QLocale
    // takes the default locale of that moment, so it holds the earlier one by the time setDefault
    // replaces it.
    explicit LocaleGuard(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(original); }
    // A copy would reset the default locale a second time when it is destroyed, so copying is
    // ruled out.
    LocaleGuard(const LocaleGuard &) = delete;
    LocaleGuard &operator=(const LocaleGuard &) = delete;

private:
    // Relies on its default constructor to capture the earlier locale; giving it another initial
    // value would break the restore.
    QLocale original;
};

// The file the program keeps the user's choices in; the tests run with
// QStandardPaths' test mode, so it is a file of their own.
QSettings settingsFile()
{
    // QSettings cannot be copied; returning the unnamed object works because it is built directly
    // in the caller. Its destructor writes pending changes, so settingsFile().clear() has reached
    // the file by the end of that statement.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Glimmerline", "glimmerline");
}

} // namespace

// Holds the tests together with the directory and line list they share. The tests run in the order
// in which the slots are declared, in one process, so whatever a test leaves on disk or in the
// settings is seen by the later ones.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed. It is also the current
    // directory, which is why the tests can name spectra and default.spec without a path.
    QTemporaryDir dir;
    // Set once in initTestCase and only read afterwards.
    QString lineList;


    // An empty log gives a list with one empty string, not an empty list, so first() and last()
    // may be called on the result at any time.
    static QStringList logLines(MainWindow &window)
    {
        return window.debugPanel()->toPlainText().split(QLatin1Char('\n'));
    }

    // The default offscreen screen is smaller than the docks need, which
    // would leave the panels with no visible area and their graphs unpainted.
    static void giveRoom(MainWindow &window)
    {
        // The window starts maximized, and a size set in that state would not be the one shown. It
        // is therefore returned to its normal state before the resize.
        window.showNormal();
        window.resize(1600, 1000);
        // Graphs are painted only once the window is on screen, so tests that look at plotted
        // graphs must not go on before this wait has ended.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Fills the ten required fields with a small, fast run.
    void fillForm(InputPanel *form, const QString &file)
    {
        // The temperature fields are left alone, so each test chooses which panels compute: a
        // panel whose field stays empty runs at 0 K and writes no spectrum. The range from 750 to
        // 765 in pixels of 0.02 is also what the expected 751 points of the exact model are worked
        // out from.
        form->wavenumberEdit->setText("1");
        form->lorentzianEdit->setText("0.01");
        form->gaussianEdit->setText("0.05");
        form->beginningEdit->setText("750");
        form->endingEdit->setText("765");
        form->pixelWidthEdit->setText("0.02");
        form->squareWidthEdit->setText("0");
        form->scaleFactorEdit->setText("1");
        form->inputFileEdit->setText(file);
        form->runNameEdit->setText("run1");
    }

private slots:
    // Qt Test calls this once, before the first test. If a check in here fails, the tests are not
    // run.
    void initTestCase()
    {
        // Test mode has to be on before the settings file is first opened. In the opposite order
        // the clear() on the next line would empty the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        settingsFile().clear();
        QVERIFY(dir.isValid());
        // Output files are written under relative names, so this keeps them inside the temporary
        // directory.
        QDir::setCurrent(dir.path());
        lineList = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv");
        QVERIFY(QFile::exists(lineList));
    }

    // Runs before each test and before each data row. A default.spec left over from the previous
    // one would suppress the "Default Settings" notice and change the list of boxes that the next
    // start is expected to show.
    void init()
    {
        QFile::remove("default.spec");
    }

    // Checks the window as it stands right after construction, with no action taken: boxes, docks,
    // menus, status tips and panels.
    void startUpState()
    {
        ModalCloser closer;
        MainWindow window;

        // No default.spec here: its notice comes first, then the about box.
        QCOMPARE(closer.titles, (QStringList{"Default Settings", "About Glimmerline"}));
        // The boxes were opened inside the window's constructor, so their titles and texts are
        // complete here without running the event loop.
        QCOMPARE(closer.texts[0], QString("No default.spec file found.\n"));
        // Only the presence of these three lines is required, so the about box may hold more text
        // around them.
        for (const QString &line : {QString("If you use Glimmerline in published work, please cite it."),
                                    QString("Glimmerline %1 (%2)").arg(glimmerlineVersion, glimmerlineReleaseYear),
                                    QString("Made by the Glimmerline developers.")})
            QVERIFY2(closer.texts[1].contains(line), qPrintable(closer.texts[1]));

        QCOMPARE(window.windowTitle(), QString("Glimmerline"));
        QVERIFY(window.isMaximized());
        auto *ready = window.statusBar()->findChild<QLabel *>("readyLabel");
        QVERIFY(ready && ready->isVisible());
        QCOMPARE(ready->text(), QString("Ready"));

        const QList<QDockWidget *> docks = window.findChildren<QDockWidget *>();
        QCOMPARE(docks.size(), 2);
        // Exactly two docks exist at this point, so the one not titled "Settings" has to pass the
        // checks for "Output" in the else branch.
        for (QDockWidget *dock : docks) {
            if (dock->windowTitle() == "Settings") {
                QCOMPARE(window.dockWidgetArea(dock), Qt::LeftDockWidgetArea);
                auto *scroller = qobject_cast<QScrollArea *>(dock->widget());
                QVERIFY(scroller);
                // QCOMPARE needs both sides to have the same type, hence the cast of the form to a
                // plain QWidget pointer. The same holds for the log further down.
                QCOMPARE(scroller->widget(), static_cast<QWidget *>(window.settingsForm()));
            } else {
                QCOMPARE(dock->windowTitle(), QString("Output"));
                QCOMPARE(window.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
                QCOMPARE(dock->widget(), static_cast<QWidget *>(window.debugPanel()));
            }
        }
        QCOMPARE(window.debugPanel()->windowTitle(), QString("Debug Output"));

        QStringList menus;
        for (QAction *action : window.menuBar()->actions())
            menus << action->text();
        // The ampersands are part of the comparison: they decide the Alt key of each menu, and
        // menuNamed looks menus up by these exact texts.
        QCOMPARE(menus, (QStringList{"&File", "&Graph", "F&it", "&Window", "&Help"}));
        QCOMPARE(actionTexts(menuNamed(window, "&File")),
                 (QStringList{"Load Configuration File", "Save Configuration File", "Save Configuration as Default",
                              "---", "Import NIST Line List...", "---", "Open Measured Spectrum...",
                              "Close Measured Spectrum", "---", "Export Graphs...", "Export Spectra as CSV...", "---",
                              "Run Simulation", "---", "Exit"}));
        // Only the first two entries are fixed by position. The rest of this menu may change as
        // long as "Detailed Axes" is in it.
        QCOMPARE(actionTexts(menuNamed(window, "&Graph")).mid(0, 2), (QStringList{"Zoom Selected Graphs", "Zoom All"}));
        QVERIFY(actionTexts(menuNamed(window, "&Graph")).contains("Detailed Axes"));
        QMenu *windowMenu = menuNamed(window, "&Window");
        QCOMPARE(actionTexts(windowMenu),
                 (QStringList{"Tile Windows", "Show All Panels", "Output", "Show Output Panel",
                              "Compare Temperatures"}));
        // Index 2 is the "Output" submenu in the list just compared (0 Tile Windows, 1 Show All
        // Panels, 2 Output), so moving entries in that list means changing this index too.
        QCOMPARE(actionTexts(windowMenu->actions()[2]->menu()), QStringList{"Clear Output Panel"});

        const QMap<QString, QString> tips{
            {"Load Configuration File", "Load a different configuration file"},
            {"Save Configuration File", "Save this configuration"},
            {"Save Configuration as Default", "Save this configuration as default"},
            {"Exit", "Exit the application"},
            {"Zoom All", "Zoom all main graphs"},
            {"Zoom Selected Graphs", "Zoom selected graphs"},
            {"Tile Windows", "Tile the four windows"},
            {"Clear Output Panel", "Clear the text in the output panel"},
        };
        // Actions without a row in the table are passed over. That the entries exist at all is
        // shown by the menu lists above, not by this loop.
        for (QAction *action : window.findChildren<QAction *>())
            if (tips.contains(action->text()))
                QCOMPARE(action->statusTip(), tips[action->text()]);

        const QList<QMdiSubWindow *> subWindows = window.panelArea()->subWindowList();
        QCOMPARE(subWindows.size(), 4);
        // Panels are numbered from 1 to 4 throughout, not from 0.
        for (int number = 1; number <= 4; ++number)
            QCOMPARE(window.calculationPanel(number)->windowTitle(),
                     QString("Calculation for Temperature %1").arg(number));
        QCOMPARE(window.calculationPanel(1)->statusText(), QString("Ready..."));
    }

    // The start alone must tile the panels; no menu entry is triggered here. The comparisons
    // describe two rows of two: 2 to the right of 1 at the same height, 3 straight below 1, 4
    // below 2 and level with 3.
    void panelsAreTiledInReadingOrder()
    {
        ModalCloser closer;
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto position = [&window](int number) {
            // The parent of a panel is its sub-window. The panel's own position is relative to
            // that frame and would say nothing about where the sub-window lies in the area.
            return window.calculationPanel(number)->parentWidget()->geometry().topLeft();
        };
        QVERIFY(position(1).x() < position(2).x());
        QCOMPARE(position(1).y(), position(2).y());
        QVERIFY(position(3).y() > position(1).y());
        QCOMPARE(position(3).x(), position(1).x());
        QCOMPARE(position(4).x(), position(2).x());
        QCOMPARE(position(4).y(), position(3).y());
    }

    // The about box of the start comes back from the Help menu, with how
    // to cite; the manual opens in a window of its own.
    void helpMenuShowsAboutAndManual()
    {
        ModalCloser closer;
        MainWindow window;
        QMenu *help = menuNamed(window, "&Help");
        QVERIFY(help);
        QCOMPARE(actionTexts(help), (QStringList{"Manual", "---", "About Glimmerline"}));
        // The start has already added boxes to the list, so the new one is recognised by the count
        // going up by one.
        const qsizetype before = closer.titles.size();
        triggerAction(window, "About Glimmerline");
        // The retrying form keeps the event loop going until the box has been recorded, or fails
        // after its timeout.
        QTRY_COMPARE(closer.titles.size(), before + 1);
        QCOMPARE(closer.titles.last(), QString("About Glimmerline"));
        QVERIFY(closer.texts.last().contains("cite"));
        QVERIFY(closer.texts.last().contains(MainWindow::citation()));

        // The first page the program finds is the one it shows.
        QString expected;
        // Repeats the search of the program: candidates are tried in their order and the first
        // that is a file wins. Once "expected" is set, the later candidates are skipped.
        for (const QString &candidate : MainWindow::manualCandidates())
            if (expected.isEmpty() && QFileInfo(candidate).isFile())
                expected = candidate;
        QVERIFY(!expected.isEmpty());
        QFile page(expected);
        QVERIFY(page.open(QIODevice::ReadOnly | QIODevice::Text));
        // The heading is a Markdown line, while the browser shows rendered text. A first line "#
        // Title" therefore becomes "Title" before the two are compared.
        const QString heading = QString::fromUtf8(page.readLine()).remove('#').trimmed();
        triggerAction(window, "Manual");
        QWidget *manual = window.manualWindow();
        QVERIFY(manual && manual->isVisible());
        // The frame geometry includes title bar and borders, so the whole window has to lie within
        // the usable screen.
        QVERIFY(manual->screen()->availableGeometry().contains(manual->frameGeometry()));
        auto *browser = qobject_cast<QTextBrowser *>(manual);
        QVERIFY(browser);
        QVERIFY2(browser->toPlainText().startsWith(heading), qPrintable(browser->toPlainText().left(80)));
        manual->activateWindow();
        // Qt matches shortcuts only in the active window, so the Escape key is sent only after the
        // activation has gone through.
        QVERIFY(QTest::qWaitForWindowActive(manual));
        QTest::keyClick(manual, Qt::Key_Escape);
        QVERIFY(!manual->isVisible());
    }

    // The seven lines stand in the order of the first seven fields of fillForm, from the
    // wavenumber choice to the square width. The check on "750" therefore proves that the fourth
    // line arrived in the Beginning field.
    void defaultSpecIsLoadedWithoutNotice()
    {
        QFile defaults("default.spec");
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("1\n0.01\n0.05\n750\n765\n0.02\n0\n");
        // Closing writes out the buffered text; it has to happen before the window is built, since
        // the constructor reads the file.
        defaults.close();

        ModalCloser closer;
        MainWindow window;
        QCOMPARE(closer.titles, QStringList{"About Glimmerline"});
        QCOMPARE(window.settingsForm()->beginningEdit->text(), QString("750"));
        const QStringList log = logLines(window);
        QCOMPARE(log.first(), QString("InputPanel::loadDefaultSettings() -> Loading Configuration File"));
        QVERIFY(log.contains("InputPanel::loadConfig() -> Settings loaded!"));
    }

    void invalidInputsOnlyShowTheBox()
    {
        ModalCloser closer;
        MainWindow window;
        // The start writes to the log and opens boxes of its own. Both are emptied so that the
        // comparisons below see the effect of the click alone.
        window.debugPanel()->clear();
        closer.titles.clear();
        closer.texts.clear();

        fillForm(window.settingsForm(), lineList);
        // A single empty required field is enough to refuse the run; the other nine are valid.
        window.settingsForm()->runNameEdit->clear();
        window.settingsForm()->runButton->click();

        QCOMPARE(closer.texts, QStringList{"One or more inputs are invalid."});
        QCOMPARE(closer.titles, QStringList{"Error!"});
        // The log stays empty, which shows that the fields are checked before any panel is called.
        QCOMPARE(window.debugPanel()->toPlainText(), QString());
        QVERIFY(window.settingsForm()->runButton->isEnabled());
    }

    // Panels 1 and 3 get a temperature while 2 and 4 stay empty. All four are still called in
    // turn, but only those with a temperature write a spectrum.
    void dispatchRunsFourPanelsInOrder()
    {
        ModalCloser closer;
        MainWindow window;
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        form->temperatureEdit1->setText("10000");
        form->temperatureEdit3->setText("20000");

        QList<bool> buttonEnabledDuringRuns;
        // Listens to the simulations themselves, because the log window carries the lines of panel
        // 1 only and would hide the other three starts.
        for (int number = 1; number <= 4; ++number)
            connect(&window.calculationPanel(number)->simulation(), &Simulation::debugPanel, this,
                    [&](const QString &line) {
                        // Samples the button at the moment a panel begins. Four recorded values of
                        // false mean that all four panels started and that the button was locked
                        // each time.
                        if (line.endsWith("Running simulation"))
                            buttonEnabledDuringRuns << form->runButton->isEnabled();
                    });
        window.debugPanel()->clear();
        closer.titles.clear();
        form->runButton->click();

        QCOMPARE(closer.titles, QStringList());
        QCOMPARE(buttonEnabledDuringRuns, (QList<bool>{false, false, false, false}));
        QVERIFY(form->runButton->isEnabled());

        QStringList dispatch;
        // The camera pixel of this form is finer than the grid: the notice
        // of that is added after the specified lines and is checked apart.
        for (const QString &line : logLines(window))
            if ((line.startsWith("MainWindow::") && !line.contains("finer than the simulation grid"))
                || line.startsWith("InputPanel::getCurrentSettings"))
                dispatch << line;
        QStringList expected;
        // Builds eight lines in pairs: the call for panel 1, the settings handed out for panel 1,
        // then the same for 2, 3 and 4. Fetching all settings first and running afterwards would
        // fail this comparison.
        for (int number = 1; number <= 4; ++number)
            expected << QString("MainWindow::runSimulation -> Calling calculation_panel %1").arg(number)
                     << QString("InputPanel::getCurrentSettings() -> Returning current settings for panel "
                                "number = %1")
                            .arg(number);
        QCOMPARE(dispatch, expected);

        // Only panel 1 reports to the log; panels 1 and 3 wrote spectra.
        QVERIFY(logLines(window).contains("CalculationPanel::runSimulation -> Running simulation"));
        QCOMPARE(logLines(window).count("CalculationPanel::runSimulation -> Running simulation"), 1);
        QVERIFY(QFile::exists("run1_panel1_10000K.dat"));
        QVERIFY(QFile::exists("run1_panel3_20000K.dat"));
        QVERIFY(!QFile::exists("run1_panel2_0K.dat"));
        QCOMPARE(window.calculationPanel(3)->simulation().spectrumFile, QString("run1_panel3_20000K.dat"));
    }

    // The temperature fields are empty, yet four boxes appear: the input file is read before the
    // temperature matters, so a missing file fails in each panel. One failure must not keep the
    // next panel from being called.
    void everyPanelFailingStillReenablesTheButton()
    {
        ModalCloser closer;
        MainWindow window;
        InputPanel *form = window.settingsForm();
        fillForm(form, dir.filePath("missing.csv"));
        window.debugPanel()->clear();
        closer.titles.clear();
        closer.texts.clear();

        form->runButton->click();

        QCOMPARE(closer.texts, QStringList(4, "Input file read failed!"));
        QCOMPARE(closer.titles, QStringList(4, "Error!"));
        QVERIFY(form->runButton->isEnabled());
        // Four panels failed, but the line is there once, since the other panels do not report to
        // this log.
        QCOMPARE(logLines(window).count("CalculationPanel::runSimulation() -> Error encountered."), 1);
        for (int number = 1; number <= 4; ++number)
            QCOMPARE(window.calculationPanel(number)->statusText(), QString("Ready..."));
    }

    // An empty "box" stands for a run that opens no message box. "fileRead" tells whether the run
    // gets as far as the end of the file-reading stage.
    void panelErrorConvention_data()
    {
        QTest::addColumn<QString>("runName");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("fileRead");

        const QString argon = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv");
        QTest::newRow("empty run name") << "" << argon << "5000" << "No output file selected!" << false;
        QTest::newRow("missing file") << "run1" << "nowhere.csv" << "5000" << "Input file read failed!" << false;
        // Zero kelvin reads the file and then stops without an error, unlike the two rows above,
        // which never finish reading.
        QTest::newRow("temperature zero is silent") << "run1" << argon << "0" << "" << true;
    }

    // Runs one panel without a main window, so the checks cover the panel's own behaviour and not
    // the validation done by the form.
    void panelErrorConvention()
    {
        QFETCH(QString, runName);
        QFETCH(QString, file);
        QFETCH(QString, temperature);
        QFETCH(QString, box);
        QFETCH(bool, fileRead);

        ModalCloser closer;
        QWidget parent;
        // The panel is declared after its parent and so is destroyed first. In the opposite order
        // the parent would delete an object that lives on the stack.
        CalculationPanel panel(&parent, "Calculation for Temperature 1", 1, false);
        QStringList log;
        connect(&panel, &CalculationPanel::debugPanel, this, [&log](const QString &line) { log << line; });
        Settings settings;
        // Only these three settings are filled in. None of the rows reaches the line-position
        // stage, where the wavelength range would be needed.
        settings.outFile = runName.toStdString();
        settings.file = file.toStdString();
        settings.temp = temperature.toStdString();

        panel.runSimulation(&settings);

        QCOMPARE(closer.texts, box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(log.first(), QString("CalculationPanel::runSimulation -> Running simulation"));
        // The error line and the box go together: either both are there or neither is.
        QCOMPARE(log.contains("CalculationPanel::runSimulation() -> Error encountered."), !box.isEmpty());
        QCOMPARE(log.contains("CalculationPanel::simulation_readFile() -> Leaving readfile function"), fileRead);
        QVERIFY(!log.contains("CalculationPanel::simulation_wanposl() -> Entering wanposl function"));
        QCOMPARE(panel.statusText(), QString("Ready..."));
    }

    // Follows the comparison of shifts for one panel from the button to its own window with six
    // panels, then checks that the form is as before and that closing the window frees it.
    void shiftComparisonWindow()
    {
        ModalCloser closer;
        MainWindow window;
        giveRoom(window);
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        form->beginningEdit->setText("740");
        form->endingEdit->setText("760");
        form->temperatureEdit2->setText("3000");
        form->runButton->click();

        // Only the two boxes of the start are listed, so the run itself reported no error.
        QCOMPARE(closer.titles, (QStringList{"Default Settings", "About Glimmerline"}));
        auto *frame = qobject_cast<SpectraGraph *>(window.calculationPanel(2)->dataGraph());
        QVERIFY(frame && frame->graph->isPlotted());
        // The zoomed range 745 to 755 is narrower than the 740 to 760 of the form. The shift
        // graphs can thus be seen to take their limits from the graph on screen and not from the
        // fields.
        frame->setLimits(745, 755, -1, -1);
        // Read after setLimits, so it is the upper limit the frame really shows when the button is
        // clicked.
        const double yMax = frame->graph->yMax;

        // The form hands out the settings for the comparison while it runs.
        QList<bool> buttonEnabled;
        // Connected only after the main run, so the values recorded up to the comparison below
        // come from the settings fetched for the shift panels.
        connect(form, &InputPanel::debugPanel, this, [&](const QString &) {
            buttonEnabled << form->runButton->isEnabled();
        });
        frame->shiftButton->click();
        QVERIFY(!buttonEnabled.isEmpty());
        // The list must hold nothing but false, however many lines the form sent. The emptiness
        // check before it keeps this from passing without a single line.
        QCOMPARE(buttonEnabled, QList<bool>(buttonEnabled.size(), false));

        QCOMPARE(window.shiftWindows().size(), std::size_t(1));
        // A QPointer turns null when its object is deleted, which is how the end of the test can
        // tell a closed window from a deleted one.
        QPointer<QMdiArea> shiftWindow = window.shiftWindows().front();
        QVERIFY(shiftWindow);
        QCOMPARE(shiftWindow->windowTitle(), QString("Shifts for temperature = 3000 K"));
        QStringList titles;
        for (QMdiSubWindow *sub : shiftWindow->subWindowList())
            titles << sub->widget()->windowTitle();
        // Sorting makes the comparison independent of the order of the sub-windows. Panels 1 to 3
        // stand for shifts from -3/4 up to -1/4 and panels 4 to 6 for 1/4 up to 3/4; there is no
        // panel for a shift of zero.
        titles.sort();
        QCOMPARE(titles, (QStringList{"Shift -1/4 (panel = 3)", "Shift -2/4 (panel = 2)", "Shift -3/4 (panel = 1)",
                                      "Shift 1/4 (panel = 4)", "Shift 2/4 (panel = 5)", "Shift 3/4 (panel = 6)"}));

        QPointer<CalculationPanel> firstShiftPanel;
        for (CalculationPanel *panel : shiftWindow->findChildren<CalculationPanel *>()) {
            QVERIFY(panel->shiftPanel);
            // Shift spectra are named after the shift panel, for example run1_shift1_3000K.dat, so
            // they do not overwrite the run1_panel2 file of the main run.
            QCOMPARE(panel->simulation().spectrumFile, QString("run1_shift%1_3000K.dat").arg(panel->panelNumber));
            QVERIFY(QFile::exists(panel->simulation().spectrumFile));
            Graph *graph = panel->dataGraph()->graph;
            QVERIFY(graph->isPlotted());
            QCOMPARE(graph->xMin, 745.0);
            QCOMPARE(graph->xMax, 755.0);
            QCOMPARE(graph->yMax, yMax);
            if (panel->panelNumber == 1)
                firstShiftPanel = panel;
        }
        QVERIFY(firstShiftPanel);

        // Computing the shifts must leave no shifted range behind: the settings for panel 2 still
        // run from 740 to 760 afterwards.
        Settings *settings = form->getCurrentSettings(2);
        QCOMPARE(QString::fromStdString(settings->wsa), QString("740"));
        QCOMPARE(QString::fromStdString(settings->wsz), QString("760"));
        QVERIFY(form->runButton->isEnabled());

        shiftWindow->close();
        // Deletions requested with deleteLater wait for the event loop. Sending these events by
        // type carries them out now, so that the pointers can be checked on the next lines.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shiftWindow);
        QVERIFY(!firstShiftPanel);
    }

    void zoomDialogsReachTheChosenPanels()
    {
        ModalCloser closer;
        MainWindow window;
        // From here on the test answers dialogs itself; the closer must not get to the zoom
        // dialogs first.
        closer.stop();
        giveRoom(window);
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        for (QLineEdit *edit : {form->temperatureEdit1, form->temperatureEdit2, form->temperatureEdit3,
                                form->temperatureEdit4})
            edit->setText("8000");
        form->runButton->click();

        const auto xRange = [&window](int number) {
            const Graph *graph = window.calculationPanel(number)->dataGraph()->graph;
            return qMakePair(graph->xMin, graph->xMax);
        };
        // The four panels run with the same form and temperature, so the range of panel 1 serves
        // as the starting range of the others too.
        const auto original = xRange(1);

        // Fill the dialog as soon as it is open, then accept it.
        const auto answerNextDialog = [](const QString &xMin, const QString &xMax, QList<int> ticked) {
            // The timer has to be set before the menu entry is triggered, because the trigger does
            // not return while the dialog is open. The dialog's own event loop then runs the
            // function. Values are captured by copy, since the arguments are gone by that time.
            QTimer::singleShot(0, [=] {
                QWidget *modal = QApplication::activeModalWidget();
                if (auto *selected = qobject_cast<ZoomSelectedDialog *>(modal)) {
                    selected->xMinEdit->setText(xMin);
                    selected->xMaxEdit->setText(xMax);
                    const QList<QCheckBox *> boxes{selected->temperature1Box, selected->temperature2Box,
                                                   selected->temperature3Box, selected->temperature4Box};
                    // Each box is set to a definite state, so the result does not depend on what
                    // the dialog ticks by default.
                    for (int number = 1; number <= 4; ++number)
                        boxes[number - 1]->setChecked(ticked.contains(number));
                    selected->acceptButton->click();
                } else if (auto *all = qobject_cast<ZoomDialog *>(modal)) {
                    all->xMinEdit->setText(xMin);
                    all->xMaxEdit->setText(xMax);
                    all->acceptButton->click();
                }
            });
        };

        const auto trigger = [&window](const QString &text) {
            for (QAction *action : window.findChildren<QAction *>())
                if (action->text() == text)
                    action->trigger();
        };

        // The limits are entered the wrong way round on purpose: 755 and 750 must arrive in panel
        // 3 as 750 to 755, while panels 1 and 4 keep their range.
        answerNextDialog("755", "750", {3});
        trigger("Zoom Selected Graphs");
        QCOMPARE(xRange(3), qMakePair(750.0, 755.0));
        QCOMPARE(xRange(1), original);
        QCOMPARE(xRange(4), original);

        // With 752 in the first field and the second left empty, 752 becomes the upper limit and
        // the lower one stays. Panel 3, zoomed to 750 to 755 before, ends at 750 to 752; the
        // others run from their original start to 752.
        answerNextDialog("752", "", {});
        trigger("Zoom All");
        for (int number : {1, 2, 4})
            QCOMPARE(xRange(number), qMakePair(original.first, 752.0));
        QCOMPARE(xRange(3), qMakePair(750.0, 752.0));
    }

    void exitClosesShiftWindowsToo()
    {
        ModalCloser closer;
        MainWindow window;
        giveRoom(window);
        fillForm(window.settingsForm(), lineList);
        window.settingsForm()->temperatureEdit1->setText("6000");
        // The signal is emitted directly in place of a click on the button, so no main run is
        // needed before the comparison opens.
        emit window.calculationPanel(1)->shiftSignal(1, -1, -1, -1, -1);
        QCOMPARE(window.shiftWindows().size(), std::size_t(1));
        QPointer<QMdiArea> shiftWindow = window.shiftWindows().front();
        QVERIFY(shiftWindow && shiftWindow->isVisible());

        for (QAction *action : window.findChildren<QAction *>())
            if (action->text() == "Exit")
                action->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shiftWindow);
        // The window lives on the stack, so Exit hides it but does not delete it, while the shift
        // window has to be gone entirely.
        QVERIFY(!window.isVisible());
    }

    // Closing a main panel's sub-window must neither delete the panel nor
    // stop it from running; "Show All Panels" brings it back, tiled.
    void closedPanelKeepsRunningAndComesBack()
    {
        ModalCloser closer;
        MainWindow window;
        giveRoom(window);
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        form->temperatureEdit1->setText("8000");
        form->temperatureEdit3->setText("7000");
        form->temperatureEdit4->setText("9000");

        // The pointers go null if closing the sub-window deletes its panel, which is the case this
        // test has to detect.
        QPointer<CalculationPanel> panel3 = window.calculationPanel(3);
        QPointer<CalculationPanel> panel4 = window.calculationPanel(4);
        for (CalculationPanel *panel : {panel3.data(), panel4.data()}) {
            auto *subWindow = qobject_cast<QMdiSubWindow *>(panel->parentWidget());
            QVERIFY(subWindow);
            // The sub-window's own menu entry, as the title-bar button does.
            QAction *closeEntry = nullptr;
            for (QAction *action : subWindow->systemMenu()->actions())
                if (action->text().remove('&') == "Close")
                    closeEntry = action;
            QVERIFY(closeEntry);
            closeEntry->trigger();
            // If closing had scheduled a deletion, it would take place here and the check below
            // would see it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The panel pointer is tested first, so the sub-window is not touched when the panel
            // has already gone.
            QVERIFY(panel && subWindow->isHidden());
        }

        closer.titles.clear();
        form->runButton->click();
        QCOMPARE(closer.titles, QStringList());
        QVERIFY(QFile::exists("run1_panel3_7000K.dat"));
        QVERIFY(QFile::exists("run1_panel4_9000K.dat"));
        // Running must not bring a closed panel back; its spectrum is written although nothing is
        // shown.
        QVERIFY(!panel4->isVisible());

        // With panel 4 hidden the zoom reaches the visible graphs only.
        QTimer::singleShot(0, [] {
            // Runs inside the dialog's event loop, started by the "Zoom All" trigger that follows.
            if (auto *dialog = qobject_cast<ZoomDialog *>(QApplication::activeModalWidget())) {
                dialog->xMinEdit->setText("752");
                dialog->xMaxEdit->setText("758");
                dialog->acceptButton->click();
            }
        });
        for (QAction *action : window.findChildren<QAction *>())
            if (action->text() == "Zoom All")
                action->trigger();
        QCOMPARE(window.calculationPanel(1)->dataGraph()->graph->xMin, 752.0);

        // Escape in a panel leaves it in place.
        QTest::keyClick(window.calculationPanel(2), Qt::Key_Escape);
        QVERIFY(window.calculationPanel(2)->isVisible());

        for (QAction *action : window.findChildren<QAction *>())
            if (action->text() == "Show All Panels")
                action->trigger();
        // Equal positions collapse in a set, so a size of 4 at the end means that no two
        // sub-windows share a corner.
        QSet<QPoint> corners;
        for (int number = 1; number <= 4; ++number) {
            QWidget *subWindow = window.calculationPanel(number)->parentWidget();
            QVERIFY(subWindow->isVisible());
            QVERIFY(window.calculationPanel(number)->isVisible());
            corners << subWindow->geometry().topLeft();
        }
        // Back on screen, panel 4 draws the spectrum it computed while hidden.
        QTRY_VERIFY(panel4->dataGraph()->graph->isPlotted());
        QCOMPARE(panel4->dataGraph()->graph->fileName, QString("run1_panel4_9000K.dat"));
        // Tiled again: four distinct places, panel 3 under panel 1.
        QCOMPARE(corners.size(), 4);
        QCOMPARE(panel3->parentWidget()->x(), window.calculationPanel(1)->parentWidget()->x());
        QVERIFY(panel3->parentWidget()->y() > window.calculationPanel(1)->parentWidget()->y());
    }

    // However the log went away, "Show Output Panel" puts it back in the
    // bottom dock, and the panel area keeps only the four panels.
    void showOutputPanelReturnsTheLogToItsDock_data()
    {
        QTest::addColumn<QString>("goneBy");
        QTest::newRow("dock closed") << "close dock";
        QTest::newRow("dock floating") << "float dock";
        QTest::newRow("dock moved to the right") << "move dock";
        QTest::newRow("log closed") << "close log";
        // The empty text matches no branch of the test, so this row checks that the menu entry
        // does no harm when the log is already in place.
        QTest::newRow("nothing happened") << "";
    }

    void showOutputPanelReturnsTheLogToItsDock()
    {
        QFETCH(QString, goneBy);
        ModalCloser closer;
        MainWindow window;
        closer.stop();
        giveRoom(window);
        DebugPanel *log = window.debugPanel();
        QDockWidget *outputDock = nullptr;
        for (QDockWidget *dock : window.findChildren<QDockWidget *>())
            if (dock->windowTitle() == "Output")
                outputDock = dock;
        QVERIFY(outputDock);

        // Each branch removes the log in another way: the dock hidden, detached or in another
        // area, or the log widget itself closed inside its dock.
        if (goneBy == "close dock")
            outputDock->close();
        else if (goneBy == "float dock")
            outputDock->setFloating(true);
        else if (goneBy == "move dock")
            window.addDockWidget(Qt::RightDockWidgetArea, outputDock);
        else if (goneBy == "close log")
            log->close();
        // Written while the log is out of place. The message has to be there afterwards, so it
        // must be the same log that returns and not a new one.
        log->debugMessage("while away");

        triggerAction(window, "Show Output Panel");
        QTRY_VERIFY(outputDock->isVisible());
        QVERIFY(log->isVisible());
        QVERIFY(!outputDock->isFloating());
        QCOMPARE(window.dockWidgetArea(outputDock), Qt::BottomDockWidgetArea);
        QCOMPARE(outputDock->widget(), static_cast<QWidget *>(log));
        QVERIFY(log->toPlainText().endsWith("while away"));

        // Tiling acts on the sub-windows of the panel area. The count and the type check show that
        // the log was not put back as a fifth sub-window.
        triggerAction(window, "Tile Windows");
        QCOMPARE(window.panelArea()->subWindowList().size(), 4);
        for (QMdiSubWindow *sub : window.panelArea()->subWindowList())
            QVERIFY(qobject_cast<CalculationPanel *>(sub->widget()));
    }

    // The dock's own entry in the window's context menu brings the log back
    // too, not an empty dock.
    void outputDockShownFromTheContextMenuHoldsTheLog()
    {
        ModalCloser closer;
        MainWindow window;
        closer.stop();
        giveRoom(window);
        QDockWidget *outputDock = nullptr;
        for (QDockWidget *dock : window.findChildren<QDockWidget *>())
            if (dock->windowTitle() == "Output")
                outputDock = dock;
        window.debugPanel()->close();
        // Closing only the log must take its dock away as well; otherwise an empty frame would
        // stay at the bottom.
        QTRY_VERIFY(!outputDock->isVisible());
        QAction *dockEntry = nullptr;
        // createPopupMenu hands a new menu to the caller, who has to delete it; the unique_ptr
        // does that before the window is destroyed.
        std::unique_ptr<QMenu> popup(window.createPopupMenu());
        // The menu lists each dock under its window title, so the entry is looked up by the title
        // "Output".
        for (QAction *action : popup->actions())
            if (action->text() == "Output")
                dockEntry = action;
        QVERIFY(dockEntry);
        dockEntry->trigger();
        QTRY_VERIFY(outputDock->isVisible());
        QVERIFY(window.debugPanel()->isVisible());
    }

    // Status tips come and go on the left; "Ready" stays.
    void readyStaysWhileStatusTipsComeAndGo()
    {
        ModalCloser closer;
        MainWindow window;
        closer.stop();
        giveRoom(window);
        auto *ready = window.statusBar()->findChild<QLabel *>("readyLabel");
        QVERIFY(ready);
        QAction *zoomAll = nullptr;
        for (QAction *action : window.findChildren<QAction *>())
            if (action->text() == "Zoom All")
                zoomAll = action;
        // Sends the same event that hovering over the entry would. The menu bar passes it up to
        // the main window, which shows the tip.
        QVERIFY(zoomAll->showStatusText(window.menuBar()));
        QCOMPARE(window.statusBar()->currentMessage(), QString("Zoom all main graphs"));
        QVERIFY(ready->isVisible());
        // An empty tip is what Qt sends when the pointer leaves an entry, and it clears the
        // message. The braces matter: with parentheses this line would declare a function.
        QStatusTipEvent leave{QString()};
        QApplication::sendEvent(&window, &leave);
        QCOMPARE(window.statusBar()->currentMessage(), QString());
        QVERIFY(ready->isVisible());
        QCOMPARE(ready->text(), QString("Ready"));
    }

    // At 1366 x 768 the form does not push the status bar or the log off
    // screen: it scrolls instead.
    void smallScreenKeepsEverythingReachable()
    {
        ModalCloser closer;
        MainWindow window;
        closer.stop();
        window.showNormal();
        window.resize(1366, 740);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A window cannot become smaller than its layout allows. If the form demanded its full
        // height, the window would stay taller than 740 and this would fail.
        QTRY_COMPARE(window.height(), 740);
        const QRect inside = window.rect();
        // Status bar and dock are direct children of the window, so their geometry is in the same
        // coordinates as "inside".
        QVERIFY(inside.contains(window.statusBar()->geometry()));
        QVERIFY(window.statusBar()->isVisible());
        QWidget *outputDock = window.debugPanel()->parentWidget();
        QVERIFY(outputDock->isVisible());
        QVERIFY(inside.contains(outputDock->geometry()));
        QVERIFY(window.debugPanel()->height() > 50);

        auto *scroller = window.findChild<QScrollArea *>("settingsScroller");
        QVERIFY(scroller);
        // A scroll range above zero shows that the form really is taller than the view; otherwise
        // the checks below would prove nothing about scrolling.
        QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
        QPushButton *run = window.settingsForm()->runButton;
        scroller->ensureWidgetVisible(run);
        // The button's corner is translated into the coordinates of the visible part, so its full
        // rectangle can be tested after scrolling.
        const QPoint runInView = run->mapTo(scroller->viewport(), QPoint(0, 0));
        QVERIFY(scroller->viewport()->rect().contains(QRect(runInView, run->size())));
        // No field is cut off at the right.
        QVERIFY(window.settingsForm()->width() >= window.settingsForm()->minimumSizeHint().width());
    }

    // The log has to add messages as plain text. Read as HTML, the tags would vanish from
    // toPlainText and "&amp;" would come back as "&".
    void logShowsMarkupAsTyped()
    {
        ModalCloser closer;
        MainWindow window;
        DebugPanel *log = window.debugPanel();
        log->clear();
        const QString markup = "<img src=\"file:///etc/passwd\"><b>bold</b> &amp;";
        log->debugMessage("first");
        log->debugMessage(markup);
        QCOMPARE(log->toPlainText(), "first\n" + markup);

        for (QAction *action : window.findChildren<QAction *>())
            if (action->text() == "Clear Output Panel")
                action->trigger();
        QCOMPARE(log->toPlainText(), QString());
        log->debugMessage("fresh");
        // The first message after clearing must not be preceded by an empty line.
        QCOMPARE(log->toPlainText(), QString("fresh"));
    }

    // Each menu entry runs its own slot: every row's effect is one that no
    // other entry produces, so swapped wiring fails a row.
    void menuEntriesRunTheirOwnSlots_data()
    {
        QTest::addColumn<QString>("entry");
        for (const char *entry : {"Load Configuration File", "Save Configuration File", "Save Configuration as Default",
                                  "Exit", "Zoom All", "Zoom Selected Graphs", "Tile Windows", "Show All Panels",
                                  "Clear Output Panel", "Show Output Panel"})
            QTest::newRow(entry) << QString(entry);
    }

    // Prepares a state in which each possible effect would be visible, triggers one entry, and
    // then compares all effects. A row thus fails both when its own effect is missing and when a
    // foreign one appears.
    void menuEntriesRunTheirOwnSlots()
    {
        QFETCH(QString, entry);
        ModalCloser closer;
        MainWindow window;
        closer.stop();
        giveRoom(window);
        InputPanel *form = window.settingsForm();
        QMdiArea *area = window.panelArea();
        QWidget *subWindow1 = window.calculationPanel(1)->parentWidget();
        QWidget *subWindow4 = window.calculationPanel(4)->parentWidget();
        QDockWidget *outputDock = qobject_cast<QDockWidget *>(window.debugPanel()->parentWidget());
        QVERIFY(outputDock);

        // One common starting point for every row.
        QFile config(dir.filePath("menu.spec"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The fourth line, 111, goes to the Beginning field, which is set to 750 below. A loaded
        // file can be told from an untouched form by that field.
        config.write("0\n0.02\n0.04\n111\n222\n0.5\n0\n");
        config.close();
        // The directory is shared by the rows, so files saved by an earlier row have to go before
        // this one is judged.
        QFile::remove(dir.filePath("saved.spec"));
        QFile::remove("default.spec");
        QStringList captions;
        // Replaces the file dialog: the caption is noted and a fixed path returned. The captions
        // later tell which of the two choosers an entry used.
        form->chooseOpenFileName = [&](QWidget *, const QString &caption) {
            captions << caption;
            return dir.filePath("menu.spec");
        };
        form->chooseSaveFileName = [&](QWidget *, const QString &caption) {
            captions << caption;
            return dir.filePath("saved.spec");
        };
        form->beginningEdit->setText("750");
        // Moved away from the corner, so that position (0, 0) afterwards can only come from
        // tiling.
        subWindow1->move(200, 150);
        subWindow4->hide();
        outputDock->hide();
        // Gives the log some text; without it "cleared" would be true for each row.
        window.debugPanel()->debugMessage("before");

        QString dialogSeen;
        // The window is the timer's context object. Should the entry open no dialog, the pending
        // call is dropped with the window and cannot write to dialogSeen after this function has
        // ended.
        QTimer::singleShot(0, &window, [&dialogSeen] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            dialogSeen = QString(modal->metaObject()->className()) + ": " + modal->windowTitle();
            // Rejecting closes the dialog without a zoom and lets the blocked trigger below
            // return.
            qobject_cast<QDialog *>(modal)->reject();
        });
        triggerAction(window, entry);

        // The states are all collected before the first comparison, each as a yes or no that
        // matches one entry or, for tiling, two.
        const bool loaded = form->beginningEdit->text() == "111";
        const bool savedChosen = QFile::exists(dir.filePath("saved.spec"));
        const bool savedDefault = QFile::exists("default.spec");
        const bool closed = !window.isVisible();
        const bool tiled = subWindow1->pos() == QPoint(0, 0);
        const bool panel4Back = subWindow4->isVisible();
        const bool logCleared = window.debugPanel()->toPlainText().isEmpty();
        const bool logShown = outputDock->isVisible();

        const QMap<QString, QString> dialogs{{"Zoom All", "ZoomDialog: Zoom All"},
                                             {"Zoom Selected Graphs", "ZoomSelectedDialog: Zoom Selected Graphs"}};
        // value() gives an empty text for an entry that is not in the map, so the entries without
        // a row there are required to open no dialog.
        QCOMPARE(dialogSeen, dialogs.value(entry));
        QCOMPARE(loaded, entry == "Load Configuration File");
        QCOMPARE(savedChosen, entry == "Save Configuration File");
        QCOMPARE(savedDefault, entry == "Save Configuration as Default");
        QCOMPARE(closed, entry == "Exit");
        // Two entries tile. They are told apart by panel 4, which "Tile Windows" leaves hidden and
        // "Show All Panels" brings back.
        QCOMPARE(tiled, entry == "Tile Windows" || entry == "Show All Panels");
        QCOMPARE(panel4Back, entry == "Show All Panels");
        QCOMPARE(logCleared, entry == "Clear Output Panel");
        QCOMPARE(logShown, entry == "Show Output Panel");
        const QMap<QString, QStringList> expectedCaptions{{"Load Configuration File", {"Select a file"}},
                                                          {"Save Configuration File", {"Save File"}}};
        // "Save Configuration as Default" has no row in the map, so it must write its file without
        // asking for a name.
        QCOMPARE(captions, expectedCaptions.value(entry));
        QCOMPARE(area->subWindowList().size(), 4);
    }

    // A run shows where it is, stage by stage, under panel 1's graph.
    void runShowsItsStagesInOrder()
    {
        ModalCloser closer;
        MainWindow window;
        giveRoom(window);
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        form->temperatureEdit1->setText("9000");

        CalculationPanel *panel = window.calculationPanel(1);
        QLabel *status = nullptr;
        // The label is recognised by its idle text, so this search has to come before the run
        // changes it.
        for (QLabel *label : panel->findChildren<QLabel *>())
            if (label->text() == "Ready...")
                status = label;
        QVERIFY(status);
        QStringList shown;
        // Declared after the list it fills and installed before the click, so that the first stage
        // is already recorded.
        StatusRecorder recorder(status, shown);
        form->runButton->click();

        QCOMPARE(shown, (QStringList{"Reading file...", "Boltzmann...", "Wanposl...", "Convolil...",
                                     "Drawing graph...", "Ready..."}));
        QVERIFY(panel->dataGraph()->graph->isPlotted());
    }

    // Whatever a stage throws, the panel shows it in the "Error!" box and
    // ends at "Ready..."; the other panels still run.
    void stageExceptionsEndInTheErrorBox_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("box");
        // An ordinary exception is shown with its own text, whereas running out of memory gets a
        // fixed message. The two rows therefore expect different kinds of text.
        QTest::newRow("std::exception") << "runtime_error" << "no room for the grid";
        QTest::newRow("std::bad_alloc") << "bad_alloc" << "Cannot allocate enough memory!";
    }

    void stageExceptionsEndInTheErrorBox()
    {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        ModalCloser closer;
        MainWindow window;
        giveRoom(window);
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        form->temperatureEdit1->setText("9000");
        form->temperatureEdit2->setText("9000");
        window.debugPanel()->clear();
        closer.titles.clear();
        closer.texts.clear();

        // Thrown from within the line-positions stage: the stage's own log
        // line reaches this slot through a direct connection.
        connect(&window.calculationPanel(1)->simulation(), &Simulation::debugPanel, this, [kind](const QString &line) {
            // The simulation sends many lines; the exception is thrown only at the entry of one
            // stage, after the file has been read. Since the connection is on panel 1 alone, the
            // others are not disturbed.
            if (line != "CalculationPanel::simulation_wanposl() -> Entering wanposl function")
                return;
            if (kind == "bad_alloc")
                throw std::bad_alloc();
            throw std::runtime_error("no room for the grid");
        });
        form->runButton->click();

        // Exactly one box: panel 2 computes with the same settings and must not report anything.
        QCOMPARE(closer.titles, QStringList{"Error!"});
        QCOMPARE(closer.texts, QStringList{box});
        QCOMPARE(window.calculationPanel(1)->statusText(), QString("Ready..."));
        QVERIFY(logLines(window).contains("CalculationPanel::runSimulation() -> Error encountered."));
        QVERIFY(!window.calculationPanel(1)->dataGraph()->graph->isPlotted());
        // Panel 2 is called after panel 1, so its spectrum proves that the exception did not end
        // the whole run.
        QVERIFY(QFile::exists("run1_panel2_9000K.dat"));
        QVERIFY(form->runButton->isEnabled());
    }

    // Cancel leaves every graph as it was, whatever the fields hold.
    void cancelInZoomDialogsChangesNoGraph_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("Zoom All") << "Zoom All";
        QTest::newRow("Zoom Selected Graphs") << "Zoom Selected Graphs";
    }

    void cancelInZoomDialogsChangesNoGraph()
    {
        QFETCH(QString, entry);
        ModalCloser closer;
        MainWindow window;
        closer.stop();
        giveRoom(window);
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        for (QLineEdit *edit : {form->temperatureEdit1, form->temperatureEdit2, form->temperatureEdit3,
                                form->temperatureEdit4})
            edit->setText("8000");
        form->runButton->click();
        // Limits are compared below, so the graphs must hold real curves first; on empty graphs an
        // unwanted zoom might go unseen.
        for (int number = 1; number <= 4; ++number)
            QVERIFY(window.calculationPanel(number)->dataGraph()->graph->isPlotted());
        // Collects 16 numbers, four limits for each of the four graphs, so that one comparison
        // covers them all.
        const auto limits = [&window] {
            QList<double> all;
            for (int number = 1; number <= 4; ++number) {
                const Graph *graph = window.calculationPanel(number)->dataGraph()->graph;
                all << graph->xMin << graph->xMax << graph->yMin << graph->yMax;
            }
            return all;
        };
        const QList<double> before = limits();

        bool answered = false;
        QTimer::singleShot(0, [&answered] {
            QWidget *modal = QApplication::activeModalWidget();
            // Fields, boxes and buttons are found by type, so the same function serves both
            // dialogs. The dialog for all graphs may simply have no check boxes to tick.
            for (QLineEdit *edit : modal->findChildren<QLineEdit *>())
                edit->setText("753");
            for (QCheckBox *box : modal->findChildren<QCheckBox *>())
                box->setChecked(true);
            for (QPushButton *button : modal->findChildren<QPushButton *>())
                if (button->text() == "Cancel") {
                    // Without this flag the test would also pass if no dialog had opened, since
                    // the limits would then be unchanged as well.
                    answered = true;
                    button->click();
                }
        });
        triggerAction(window, entry);
        QVERIFY(answered);
        QCOMPARE(limits(), before);
    }

    // The empty graph of a main panel: 15 vertical and 15 horizontal grid
    // lines inside the plot's border.
    void graphGridHasFifteenLinesEachWay()
    {
        ModalCloser closer;
        MainWindow window;
        closer.stop();
        giveRoom(window);
        const Graph *graph = window.calculationPanel(1)->dataGraph()->graph;
        // grab() is not a const method although the panel hands out its graph as const, hence the
        // cast. The picture is then read with widget coordinates, which fits a screen with one
        // pixel per unit.
        const QImage picture = const_cast<Graph *>(graph)->grab().toImage();
        const QRect area = graph->plotArea().toAlignedRect();
        QVERIFY(area.width() > 100 && area.height() > 100);

        // Walks along a straight line of pixels and counts each change from light to dark, so a
        // line several pixels thick counts once. The sequence light, dark, dark, light, dark gives
        // 2.
        const auto darkRuns = [&picture](QPoint from, QPoint step, int count) {
            int runs = 0;
            bool inDark = false;
            for (int i = 0; i < count; ++i) {
                const QPoint at = from + i * step;
                // Anything darker than middle grey counts as part of a line.
                const bool dark = qGray(picture.pixel(at)) < 128;
                if (dark && !inDark)
                    ++runs;
                inDark = dark;
            }
            return runs;
        };
        // Just inside the border, across the whole plot: the two border
        // lines plus the grid lines.
        const int across = darkRuns(QPoint(area.left() - 2, area.top() + 3), QPoint(1, 0), area.width() + 4);
        const int down = darkRuns(QPoint(area.left() + 3, area.top() - 2), QPoint(0, 1), area.height() + 4);
        QCOMPARE(across - 2, 15);
        QCOMPARE(down - 2, 15);
    }

    // A data file whose viewer cannot be started is reported, not ignored.
    void dataPointsWithoutViewerSaySo()
    {
        ModalCloser closer;
        MainWindow window;
        giveRoom(window);
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        form->temperatureEdit1->setText("9000");
        form->runButton->click();
        DataGraph *frame = window.calculationPanel(1)->dataGraph();
        QVERIFY(frame->graph->isPlotted());
        QStringList tried;
        // Stands in for starting a program: it notes the program and its arguments and reports
        // failure, so no editor is opened by the test.
        frame->setProgramLauncher([&tried](const QString &program, const QStringList &arguments) {
            tried << program << arguments;
            return false;
        });
        closer.titles.clear();
        closer.texts.clear();

        frame->dataPointsButton->click();

        // The simulation names its file relative to the current directory, but the viewer must be
        // given the full path.
        const QString path = QFileInfo("run1_panel1_9000K.dat").absoluteFilePath();
        // The list holds the program first and then a single argument, so a second attempt or an
        // extra option would fail here.
        QCOMPARE(tried, (QStringList{DataGraph::editorProgram(), path}));
        QCOMPARE(closer.titles, QStringList{"Show Data Points"});
        QVERIFY2(closer.texts.value(0).contains(path), qPrintable(closer.texts.value(0)));
        QVERIFY2(closer.texts.value(0).contains("\"" + DataGraph::editorProgram() + "\""),
                 qPrintable(closer.texts.value(0)));
        QCOMPARE(logLines(window).last(),
                 QString("DataGraph::displayDataPoints() -> Could not start %1 to open %2")
                     .arg(DataGraph::editorProgram(), path));
    }

    // A temperature that is no positive number stops the run before any
    // panel starts, with a box naming the field; panel 1's old curve can
    // then not pass for a new one.
    void temperatureThatIsNoNumberIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "abc";
        QTest::newRow("a mnemonic typed into the field") << "5000i";
        // Whether a comma is a decimal sign depends on the locale, so this row holds only under
        // the C locale that the test sets.
        QTest::newRow("decimal comma in the C locale") << "5000,5";
        // A zero that is typed in is refused, while a field left empty is accepted and runs its
        // panel at 0 K.
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-300";
    }

    void temperatureThatIsNoNumberIsRefused()
    {
        QFETCH(QString, text);
        // Has to be set before the window exists, so that the form is built and read under this
        // locale. It is destroyed last and restores the earlier one.
        LocaleGuard cLocale(QLocale::c());
        ModalCloser closer;
        MainWindow window;
        giveRoom(window);
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        // Panel 1 has a good temperature and comes first. That it still does not run shows that
        // the fields are all checked before the first call.
        form->temperatureEdit1->setText("4000");
        form->temperatureEdit3->setText(text);
        window.debugPanel()->clear();
        const qsizetype boxesBefore = closer.titles.size();

        form->runButton->click();

        // Skips the boxes of the start and compares only what the click added.
        QCOMPARE(closer.titles.mid(boxesBefore), QStringList{"Error!"});
        QCOMPARE(closer.texts.last(), QString("Temperature 3: \"%1\" is not a positive number.").arg(text));
        QVERIFY(!window.debugPanel()->toPlainText().contains("Calling calculation_panel"));
        QVERIFY(!window.calculationPanel(1)->dataGraph()->graph->isPlotted());
        QVERIFY(form->runButton->isEnabled());
    }

    // Menus open from the keyboard, each by a letter of its own; the
    // standard keys run, open a measured spectrum and quit, also while a
    // field of the form has the focus.
    void keyboardReachesMenusAndRuns()
    {
        ModalCloser closer;
        MainWindow window;
        closer.stop();
        giveRoom(window);
        // Shortcuts are matched only in the active window, so the key sequences below depend on
        // this activation.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Collects the letter after each ampersand, for instance "i" from "F&it". Two menus with
        // the same letter would make the set smaller than the number of menus. Case is ignored, as
        // it is with Alt keys.
        QSet<QChar> letters;
        for (QAction *action : window.menuBar()->actions()) {
            const QString title = action->text();
            const qsizetype at = title.indexOf('&');
            QVERIFY2(at >= 0 && at + 1 < title.size(), qPrintable(title));
            letters.insert(title[at + 1].toLower());
        }
        QCOMPARE(letters.size(), window.menuBar()->actions().size());

        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        form->temperatureEdit1->setText("4000");
        form->temperatureEdit1->setFocus();
        for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)}) {
            // Emptied for each key, so the second run cannot pass on the lines of the first. The
            // call for panel 4 is the last one, so finding it means the run was dispatched
            // completely.
            window.debugPanel()->clear();
            QTest::keySequence(form->temperatureEdit1, keys);
            QVERIFY2(logLines(window).contains("MainWindow::runSimulation -> Calling calculation_panel 4"),
                     qPrintable(keys.toString()));
            // The key must act as a shortcut and not end up as input in the field that has the
            // focus.
            QCOMPARE(form->temperatureEdit1->text(), QString("4000"));
        }

        int openAsked = 0;
        // The first function is the one asked for a file to open. It counts the calls and returns
        // an empty name, like a user who cancels, so nothing is loaded.
        window.graphTools()->setFileChoosers(
            [&](QWidget *, const QString &, const QString &) {
                ++openAsked;
                return QString();
            },
            [](QWidget *, const QString &, const QString &) { return QString(); });
        QTest::keySequence(form->temperatureEdit1, QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(openAsked, 1);

        // Comes last because it closes the window that the other keys need.
        QTest::keySequence(form->temperatureEdit1, QKeySequence(Qt::CTRL | Qt::Key_Q));
        QVERIFY(!window.isVisible());
    }

    // On a laptop screen the four panels, tiled, show their whole graphs,
    // axes included.
    void fourPanelsFitALaptopScreen()
    {
        ModalCloser closer;
        MainWindow window;
        closer.stop();
        // Uses the window as it starts, without giveRoom, because a fixed size of 1600 by 1000
        // would defeat the check.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The test holds for this screen size only, so it fails at once when run on another
        // screen.
        QCOMPARE(window.screen()->size(), QSize(1366, 768));
        QTRY_VERIFY(window.screen()->availableGeometry().contains(window.frameGeometry()));
        triggerAction(window, "Tile Windows");
        QWidget *viewport = window.panelArea()->viewport();
        for (int number = 1; number <= 4; ++number) {
            const Graph *graph = window.calculationPanel(number)->dataGraph()->graph;
            // The full rectangle of the graph widget, moved into the coordinates of the area's
            // viewport. Axes and labels are part of the widget, so a cut-off axis fails the check
            // too.
            const QRect shown(graph->mapTo(viewport, QPoint(0, 0)), graph->size());
            QVERIFY2(viewport->rect().contains(shown), qPrintable(QString("panel %1").arg(number)));
        }
    }

    // The shift comparison fits the screen with its six graphs drawn, the
    // Window menu finds it, and Escape closes it.
    void shiftWindowFitsTheScreenAndEscapeClosesIt()
    {
        ModalCloser closer;
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        form->temperatureEdit2->setText("3000");
        form->runButton->click();
        auto *frame = qobject_cast<SpectraGraph *>(window.calculationPanel(2)->dataGraph());
        QVERIFY(frame && frame->graph->isPlotted());
        frame->shiftButton->click();
        QCOMPARE(window.shiftWindows().size(), std::size_t(1));
        QPointer<QMdiArea> shiftWindow = window.shiftWindows().front();
        QVERIFY(shiftWindow);

        // Size and position of the frame are settled only when the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(shiftWindow));
        const QRect screen = shiftWindow->screen()->availableGeometry();
        QVERIFY2(shiftWindow->frameGeometry().width() <= screen.width()
                     && shiftWindow->frameGeometry().height() <= screen.height(),
                 qPrintable(QString("%1 x %2").arg(shiftWindow->frameGeometry().width()).arg(shiftWindow->frameGeometry().height())));
        for (CalculationPanel *panel : shiftWindow->findChildren<CalculationPanel *>())
            QVERIFY(panel->dataGraph()->graph->isPlotted());

        QMenu *windowMenu = menuNamed(window, "&Window");
        // Announces the opening of the menu without showing a popup, so that the list of shift
        // windows is up to date when the entries are read.
        emit windowMenu->aboutToShow();
        QVERIFY2(actionTexts(windowMenu).contains("Shifts for temperature = 3000 K"),
                 qPrintable(actionTexts(windowMenu).join(", ")));

        shiftWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shiftWindow));
        // Sends the key to whichever widget has the focus, as a keyboard would, and to the window
        // itself if none has. Escape thus has to work from inside a panel.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shiftWindow.data(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shiftWindow);
    }

    // "Detailed Axes" is off at first, reaches all four graphs, and is
    // there again at the next start.
    void detailedAxesAreRemembered()
    {
        // Removes choices stored by earlier tests, without which the first window might not start
        // in the default state.
        settingsFile().clear();
        {
            ModalCloser closer;
            MainWindow window;
            closer.stop();
            for (int number = 1; number <= 4; ++number)
                QVERIFY(!window.calculationPanel(number)->dataGraph()->graph->detailedAxes());
            triggerAction(window, "Detailed Axes");
            for (int number = 1; number <= 4; ++number)
                QVERIFY(window.calculationPanel(number)->dataGraph()->graph->detailedAxes());
        }
        {
            ModalCloser closer;
            MainWindow window;
            closer.stop();
            for (int number = 1; number <= 4; ++number)
                QVERIFY(window.calculationPanel(number)->dataGraph()->graph->detailedAxes());
            triggerAction(window, "Detailed Axes");
            QVERIFY(!window.calculationPanel(3)->dataGraph()->graph->detailedAxes());
        }
        ModalCloser closer;
        MainWindow window;
        QVERIFY(!window.calculationPanel(1)->dataGraph()->graph->detailedAxes());
    }

    // "Exact Line Shapes" switches the panels to the exact model: the log
    // names it, the spectrum file starts at Beginning in steps of the pixel
    // width, and no diagnostic table is written. The choice is there at the
    // next start; switched off, the classic run writes its tables again.
    void exactLineShapesSwitchThePanels()
    {
        settingsFile().clear();
        const QStringList diagnostics{"PhysBroadening.dat", "falt.dat", "faltno.dat", "faltno111.dat"};
        const QString modelLine("CalculationPanel::simulation_exact() -> Model: exact line shapes");
        // Deletes the tables before each run. Their presence afterwards then says something about
        // this run and not about an earlier one.
        const auto runOnce = [&](MainWindow &window) {
            for (const QString &name : diagnostics)
                QFile::remove(name);
            InputPanel *form = window.settingsForm();
            fillForm(form, lineList);
            form->temperatureEdit1->setText("10000");
            window.debugPanel()->clear();
            form->runButton->click();
        };
        {
            ModalCloser closer;
            MainWindow window;
            closer.stop();
            QVERIFY(actionTexts(menuNamed(window, "&Graph")).contains("Exact Line Shapes"));
            triggerAction(window, "Exact Line Shapes");
            runOnce(window);
            QVERIFY(logLines(window).contains(modelLine));
            for (const QString &name : diagnostics)
                QVERIFY2(!QFile::exists(name), qPrintable(name));
            const SpectrumFile::Data data = SpectrumFile::read("run1_panel1_10000K.dat");
            // The range spans 15 nm, which is 750 steps of 0.02 nm, and both ends are included, so
            // there are 751 points.
            QCOMPARE(data.x.size(), std::size_t(751)); // 750 to 765 nm in 0.02 nm
            QCOMPARE(data.x.front(), 750.0);
            QCOMPARE(data.x[1], 750.02);
            // The panel draws the file it wrote.
            const Graph *graph = window.calculationPanel(1)->dataGraph()->graph;
            QCOMPARE(graph->pointCount(), 751);
            QCOMPARE(graph->xData().front(), 750.0);
        }
        {
            ModalCloser closer;
            MainWindow window;
            closer.stop();
            // Runs before the menu entry is touched in this window, so the exact model must come
            // from the stored choice. Only then is it switched off for the classic run.
            runOnce(window);
            QVERIFY(logLines(window).contains(modelLine));
            triggerAction(window, "Exact Line Shapes");
            runOnce(window);
            QVERIFY(!logLines(window).contains(modelLine));
            for (const QString &name : diagnostics)
                QVERIFY2(QFile::exists(name), qPrintable(name));
        }
        // A key that is absent also reads as false, so this accepts both a stored "off" and no
        // entry at all.
        QVERIFY(!settingsFile().value("graph/exactLineShapes").toBool());
    }

    // A camera pixel finer than the grid is widened, as it always was, but
    // the user is told so, with the width the spectrum file really has.
    void widenedPixelIsReported_data()
    {
        QTest::addColumn<QString>("pixelWidth");
        QTest::addColumn<bool>("widened");
        QTest::newRow("finer than the grid") << "0.0001" << true;
        QTest::newRow("coarser than the grid") << "0.5" << false;
    }

    // Measures the pixel width from the written spectrum and compares it with the notice, so the
    // notice is checked against the result and not against the program's own calculation.
    void widenedPixelIsReported()
    {
        QFETCH(QString, pixelWidth);
        QFETCH(bool, widened);
        ModalCloser closer;
        MainWindow window;
        giveRoom(window);
        InputPanel *form = window.settingsForm();
        fillForm(form, lineList);
        form->pixelWidthEdit->setText(pixelWidth);
        form->temperatureEdit1->setText("4000");
        window.debugPanel()->clear();
        form->runButton->click();

        // The width between the file's own wavelengths.
        QFile spectrum(window.calculationPanel(1)->simulation().spectrumFile);
        QVERIFY(spectrum.open(QIODevice::ReadOnly | QIODevice::Text));
        // The first line of the file is passed over; the wavelengths are read from the lines after
        // it.
        spectrum.readLine();
        std::vector<double> wavelengths;
        while (!spectrum.atEnd()) {
            // simplified() reduces runs of blanks and tabs to single spaces, so the first column
            // is the wavelength however the file is aligned. An empty line yields one empty column
            // and is skipped.
            const QList<QByteArray> columns = spectrum.readLine().simplified().split(' ');
            if (!columns.first().isEmpty())
                wavelengths.push_back(columns.first().toDouble());
        }
        QVERIFY(wavelengths.size() > 2);
        // The mean spacing over the whole file: n points have n - 1 gaps, so 750, 750.5 and 751
        // give 1 / 2 = 0.5. Dividing the full span keeps rounding in single printed values from
        // mattering much.
        const double written = (wavelengths.back() - wavelengths.front()) / double(wavelengths.size() - 1);

        const QStringList notices = logLines(window).filter("is finer than the simulation grid");
        if (!widened) {
            QCOMPARE(notices, QStringList());
            // The width is kept to within a thousandth, for 0.5 that is about 0.0005, which leaves
            // room for the digits printed in the file.
            QVERIFY2(std::abs(written - pixelWidth.toDouble()) <= 1e-3 * written, qPrintable(QString::number(written)));
            return;
        }
        QCOMPARE(notices.size(), 1);
        // The width is quoted as it was typed, so "0.0001" must appear in the notice unchanged.
        const QString expectedStart =
            "MainWindow::runSimulation -> The camera pixel width " + pixelWidth + " nm is finer than the simulation grid: the spectrum has pixels of ";
        QVERIFY2(notices[0].startsWith(expectedStart), qPrintable(notices[0]));
        // Cuts off the known beginning and takes the text up to the next space, which is the width
        // the user is told.
        const double told = notices[0].mid(expectedStart.size()).section(' ', 0, 0).toDouble();
        QVERIFY2(std::abs(told - written) <= 2e-3 * written, qPrintable(notices[0] + " " + QString::number(written)));
        // The status bar shows the same sentence as the log, only without the name of the method
        // in front.
        QCOMPARE(window.statusBar()->currentMessage(), notices[0].mid(QString("MainWindow::runSimulation -> ").size()));
    }
};

// Supplies main() with a QApplication, which the widgets need. The include after it is the
// generated meta-object code, required here because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
