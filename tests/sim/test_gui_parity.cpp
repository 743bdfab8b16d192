/*
 * Checks that one set of form values gives the same log lines and the same files through
 * calculation panels run in this process as through runSim(). Each row picks a FormCase, which is
 * turned into a Settings object for the panels and into an argument list for the runner. The two
 * sides write to separate temporary directories, the panels by way of the process's current
 * directory. Panel output is gathered first, then the run's exit state, its lines and finally its
 * files are compared.
 */
#include "SimProcess.h"

#include "CalculationPanel.h"
#include "DataGraph.h"
#include "Settings.h"
#include "Shifts.h"
#include "TemperatureText.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace {

// The form's fields for one comparison.
struct FormCase
{
    const char *lineList;
    const char *wavenumber;
    const char *lorentzian;
    const char *gaussian;
    const char *begin;
    const char *end;
    const char *pixelWidth;
    const char *square;
    const char *scaleFactor;
    const char *dopplerTemp;
    const char *dopplerMass;
    // Entry n belongs to panel n + 1. An empty entry keeps its place, so in the argon case "8000"
    // stays with panel 3.
    QStringList temperatures;
    bool electronvolt;
    int shiftsPanel;
};

// The index is not range checked, so data rows may use just 0 and 1. The table is static, which
// keeps the returned reference valid for the whole test.
const FormCase &formCase(int index)
{
    static const FormCase cases[] = {
        {"argon-I.csv", "1", "0.01", "0.02", "300", "400", "0.02", "0.02", "1", "300", "14",
         {"3000", "", "8000"}, false, 1},
        {"hydrogen-I.csv", "1", "0.005", "0.01", "650", "660", "0.005", "0.01", "2", "1000", "1",
         {"1", "2"}, true, 2},
    };
    return cases[index];
}

QStringList simArguments(const FormCase &form)
{
    QStringList arguments = {"--input",        examplePath(form.lineList),
                             "--run-name",     "run1",
                             "--wavenumber",   form.wavenumber,
                             "--lorentzian",   form.lorentzian,
                             "--gaussian",     form.gaussian,
                             "--begin",        form.begin,
                             "--end",          form.end,
                             "--pixel-width",  form.pixelWidth,
                             "--square",       form.square,
                             "--scale-factor", form.scaleFactor,
                             "--doppler-temp", form.dopplerTemp,
                             "--doppler-mass", form.dopplerMass,
                             "--shifts",       QString::number(form.shiftsPanel)};
    // Blank temperatures are passed on as empty arguments. Dropping them would move later values
    // to a lower panel: argon's 8000 would become the second value instead of the third.
    for (const QString &temperature : form.temperatures)
        arguments << "--temperature" << temperature;
    if (form.electronvolt)
        arguments << "--ev";
    return arguments;
}

// Collects everything a panel logs, the lines its graph relays included.
class PanelLog
{
public:
    // The panel is the connection's context object, so the connection ends with the panel. The
    // lambda keeps a pointer to this log, which therefore has to outlive the panels attached to
    // it.
    void attach(CalculationPanel &panel)
    {
        QObject::connect(&panel, &CalculationPanel::debugPanel, &panel,
                         [this](const QString &line) { lines << line; });
    }

    QStringList lines;
};

} // namespace

class TestGuiParity : public QObject
{
    Q_OBJECT

private slots:
    void runnerWritesWhatThePanelsWrite_data();
    void runnerWritesWhatThePanelsWrite();

private:
    // The main window's dispatch and shift comparison, on plain panels.
    void runLikeTheMainWindow(const FormCase &form, PanelLog &log);
};

void TestGuiParity::runLikeTheMainWindow(const FormCase &form, PanelLog &log)
{
    // One Settings object serves all the runs below, so values that differ per panel must be set
    // again before each run.
    Settings settings;
    settings.setCFalt(form.wavenumber);
    settings.setGammali(form.lorentzian);
    settings.setGammagi(form.gaussian);
    settings.setWsa(form.begin);
    settings.setWsz(form.end);
    settings.setWsd(form.pixelWidth);
    settings.setSquare(form.square);
    settings.setFile(examplePath(form.lineList));
    settings.setScaleFactor(form.scaleFactor);
    settings.setOutFile("run1");
    settings.setDopplerMass(form.dopplerMass);
    // Panel numbers start at 1 and list positions at 0. value() gives an empty string past the
    // end, so hydrogen's panels 3 and 4 get blank text. The Doppler temperature is converted with
    // the electronvolt flag off, even when the form uses eV.
    const auto prepareForPanel = [&](int panelNumber) {
        settings.temp = temperatureText(form.temperatures.value(panelNumber - 1), form.electronvolt);
        settings.dopplerTemp = temperatureText(form.dopplerTemp, false);
    };

    for (int panelNumber = 1; panelNumber <= 4; ++panelNumber) {
        prepareForPanel(panelNumber);
        CalculationPanel panel(nullptr, QStringLiteral("Calculation for Temperature %1").arg(panelNumber),
                               panelNumber, false);
        // Attached before the run, since lines emitted earlier would be lost.
        log.attach(panel);
        panel.runSimulation(&settings);
    }

    // The loop leaves panel 4's temperature in the settings. For argon that is blank, while the
    // shifts need panel 1's 3000.
    prepareForPanel(form.shiftsPanel);
    runShifted(settings, [&log, &settings](const ShiftEntry &shift) {
        CalculationPanel panel(nullptr, QString::fromLatin1(shift.title), shift.panelNumber, true);
        log.attach(panel);
        panel.runSimulation(&settings);
    });
}

void TestGuiParity::runnerWritesWhatThePanelsWrite_data()
{
    QTest::addColumn<int>("caseIndex");
    QTest::newRow("argon, wavenumber grid, shifts of panel 1") << 0;
    QTest::newRow("hydrogen, eV, Doppler inputs, shifts of panel 2") << 1;
}

void TestGuiParity::runnerWritesWhatThePanelsWrite()
{
    QFETCH(int, caseIndex);
    const FormCase &form = formCase(caseIndex);
    QTemporaryDir guiDirectory;
    QTemporaryDir simDirectory;

    // An error box would stop the comparison; close it and fail.
    QStringList errorBoxes;
    // A modal box runs its own event loop, in which this timer still fires although
    // runLikeTheMainWindow() has not returned.
    QTimer boxCloser;
    connect(&boxCloser, &QTimer::timeout, this, [&errorBoxes] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            errorBoxes << box->windowTitle();
            box->close();
        }
    });
    boxCloser.start(50);

    const QString previousDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(guiDirectory.path()));
    PanelLog guiLog;
    runLikeTheMainWindow(form, guiLog);
    // Restored before the checks that follow, because a failing QCOMPARE returns from the function
    // at once and would leave the process in the temporary directory.
    QDir::setCurrent(previousDirectory);
    boxCloser.stop();
    QCOMPARE(errorBoxes, QStringList());

    const SimRun run = runSim(simArguments(form), simDirectory.path());
    QVERIFY(run.finished);
    QCOMPARE(run.errText, QString());
    QCOMPARE(run.exitCode, 0);

    QCOMPARE(run.outLines, guiLog.lines);
    const QMap<QString, QByteArray> guiFiles = filesIn(guiDirectory.path());
    const QMap<QString, QByteArray> simFiles = filesIn(simDirectory.path());
    // With equal key lists, walking the panels' files alone covers both sides.
    QCOMPARE(simFiles.keys(), guiFiles.keys());
    // Two sides that both skipped the shifts would still agree, so one shifted spectrum is
    // required by name. Its temperature is that of the shifts' panel: entry "3000" for argon,
    // entry "2" in eV for hydrogen.
    QVERIFY(guiFiles.contains(QStringLiteral("run1_shift6_") + QString::fromStdString(
                                  temperatureText(form.temperatures.value(form.shiftsPanel - 1), form.electronvolt))
                              + "K.dat"));
    for (auto file = guiFiles.cbegin(); file != guiFiles.cend(); ++file)
        QVERIFY2(simFiles.value(file.key()) == file.value(), qPrintable(file.key()));
}

// Panels are widgets and need the QApplication this macro creates.
QTEST_MAIN(TestGuiParity)
#include "test_gui_parity.moc"
