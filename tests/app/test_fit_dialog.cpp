/*
 * Drives the fit dialog, its job and its result window through a real MainWindow, mostly with real
 * fits of a synthetic spectrum that is computed once, before the first test. A typical test fills
 * the settings form, opens the dialog through the menu, clicks Fit, waits until the dialog is
 * idle, and reads labels, tables and curves. The form must be filled before the dialog opens,
 * because opening copies its values, and a replacement runner must be installed before the click.
 * The tests share one temporary directory and the spectrum file in it; the default locale is put
 * back after each test.
 */
#include "Fit.h"
#include "FitDialog.h"
#include "FitJob.h"
#include "ExportDialog.h"
#include "FitResultWindow.h"
#include "Graph.h"
#include "GraphTools.h"
#include "InputPanel.h"
#include "MainWindow.h"
#include "TemperatureText.h"
#include "ModalCloser.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QSpinBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

// The temperature behind the synthetic spectrum. Most fits start from 6000 K, so a result near
// 9000 K shows that the fit moved there by itself.
constexpr double trueTemperature = 9000.0;
constexpr double trueGaussian = 0.08;
// The longest wait in waitUntilIdle. It must stay above the 20 s for which RecordingRunner can
// hold a fit, so that a hold nobody cancels ends before the wait does.
constexpr int fitTimeoutMs = 60000;

// Wraps the real fit: records the thread it runs on and, when holding, keeps
// the fit after its first iteration until the job is cancelled, so that a
// test acts while a fit is known to be running.
struct RecordingRunner
{
    // A plain bool that the fit's thread reads, so it has to be set before the fit starts and left
    // alone until it ends.
    bool hold = false;
    // This and the two flags below are atomic because the runner writes them on the fit's thread
    // while the test reads them on the GUI thread.
    std::atomic<int> calls{0};
    std::atomic<bool> ranOnGuiThread{false};
    std::atomic<bool> sawCancel{false};

    // The returned function keeps a pointer to this recorder, so the recorder must outlive any fit
    // started with it.
    FitJob::Runner runner()
    {
        return [this](const Fit::Problem &problem, const std::function<void(const Fit::Progress &)> &onProgress,
                      const std::atomic<bool> *cancel) {
            ++calls;
            ranOnGuiThread = QThread::currentThread() == qApp->thread();
            // Local to one call, so a fit is held once, at its first report, and the reports after
            // that pass straight through.
            bool held = false;
            // The fit calls this from inside its iteration, so blocking here blocks the fit. The
            // progress is passed on before the hold begins; otherwise a test that waits for the
            // label to read "Iteration" would see nothing until the hold ended.
            const auto report = [&](const Fit::Progress &progress) {
                onProgress(progress);
                if (!hold || held)
                    return;
                held = true;
                QElapsedTimer waited;
                waited.start();
                // Ends on cancel or after 20 s, so that a test which fails before cancelling does
                // not hang.
                while (!cancel->load() && waited.elapsed() < 20000)
                    QThread::msleep(5);
                // Read again after the loop to tell the two ways out apart: true means that a
                // cancel arrived, false that the 20 s ran out.
                sawCancel = cancel->load();
            };
            // The same cancel flag goes to the real fit, which then ends by its own cancel path
            // once the hold is over.
            return Fit::run(problem, report, cancel);
        };
    }
};

// Returns null when no title matches. text() gives a copy, so removing the marks leaves the menu
// itself as it is: "&Fit" is found as "Fit".
QMenu *menuNamed(QMainWindow &window, const QString &title)
{
    // Titles are compared without their mnemonic marks.
    for (QAction *action : window.menuBar()->actions())
        if (action->text().remove(QLatin1Char('&')) == title)
            return action->menu();
    return nullptr;
}

// Finds the entry by its exact text, without the mnemonic stripping that menuNamed does. Null
// means that the menu or the entry is absent, so tests check it before they trigger it.
QAction *fitAction(MainWindow &window)
{
    QMenu *menu = menuNamed(window, QStringLiteral("Fit"));
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Fit Measured Spectrum..."))
            return action;
    return nullptr;
}

// Looks a row up by the library's parameter name, not by its position, and gives null for an
// unknown name.
const FitDialog::ParameterRow *row(const FitDialog &dialog, const std::string &name)
{
    for (const FitDialog::ParameterRow &entry : dialog.parameterRows())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// The pointer leads into the given result, so it is valid only while that result lives and its
// parameter list is unchanged.
const Fit::ParameterResult *parameter(const Fit::Result &result, const std::string &name)
{
    for (const Fit::ParameterResult &entry : result.parameters)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// GLIMMERLINE_SOURCE_DIR has to be a string literal supplied by the build: the compiler joins it
// to the path that follows it.
QString lineList()
{
    return QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv");
}

// The fit library's own model at known values, with seeded noise: a fit
// that varies nothing returns its model at the start values.
void writeSyntheticSpectrum(const QString &fileName)
{
    Fit::Problem problem;
    problem.lineListFile = lineList();
    problem.measured.fileName = fileName;
    // About 1250 points, 0.1 apart, over the same range that fillForm enters. The zeros only give
    // every x a partner, since the model is what is taken from this run.
    for (double x = 735.0; x <= 860.0; x += 0.1) {
        problem.measured.x.push_back(x);
        problem.measured.y.push_back(0.0);
    }
    problem.dopplerMass = 40;
    // The Lorentzian width, scale and Doppler temperature are those that fillForm enters, so a
    // parameter that a later fit holds fixed already sits at its true value.
    problem.parameters = Fit::defaultParameters(trueTemperature, trueGaussian, 0.01, 1.0, 300.0);
    for (Fit::Parameter &entry : problem.parameters) {
        entry.varied = false;
        if (entry.name == "scale")
            entry.start = 1.0;
    }
    const Fit::Result clean = Fit::run(problem);
    // A failing QVERIFY returns from this helper only, but the failure counts against
    // initTestCase, and Qt Test then runs none of the tests.
    QVERIFY(!clean.model.empty());
    const double peak = *std::max_element(clean.model.begin(), clean.model.end());
    QVERIFY(peak > 0);

    // The fixed seed gives the same noise on every run, so a fit that passes does not fail the
    // next time by bad luck.
    std::mt19937 generator(7);
    // The standard deviation is 0.2 % of the highest point: for a peak of 500 it is 1.
    std::normal_distribution<double> noise(0.0, 0.002 * peak);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // Declared after the file, so it is destroyed first and flushes its buffer while the file is
    // still open.
    QTextStream out(&file);
    out << "# synthetic spectrum, T = " << trueTemperature << " K\n";
    // QString::number writes a decimal point whatever the default locale is, so the comma can
    // separate the columns. Ten digits also drop the drift of the repeated addition:
    // 735.1000000000001 is written as 735.1.
    for (std::size_t i = 0; i < clean.x.size(); ++i)
        out << QString::number(clean.x[i], 'g', 10) << ',' << QString::number(clean.model[i] + noise(generator), 'g', 10)
            << '\n';
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// test of the same name, which then runs once for each row. The window tests declare the
// ModalCloser before the MainWindow, so it is destroyed after the window.
class FitDialogTest : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object goes, so the tests need not delete what they
    // write.
    QTemporaryDir dir;
    // Empty until initTestCase has run. The name of this file also appears in the result window's
    // title, which one test compares.
    QString measuredFile;
    // Takes the default locale when the test object is built, before a test can change it; cleanup
    // puts it back.
    QLocale originalLocale;

    // Enters the values behind the synthetic spectrum, apart from the temperature, which the
    // caller chooses as the start of the fit. A test that needs another wrong start overwrites the
    // field afterwards, before it opens the dialog.
    static void fillForm(InputPanel *form, double temperature1)
    {
        form->wavenumberEdit->setText("1");
        form->lorentzianEdit->setText("0.01");
        form->gaussianEdit->setText(QString::number(trueGaussian));
        form->beginningEdit->setText("735");
        form->endingEdit->setText("860");
        form->pixelWidthEdit->setText("0.1");
        form->squareWidthEdit->setText("0");
        form->scaleFactorEdit->setText("1");
        form->inputFileEdit->setText(lineList());
        form->runNameEdit->setText("run1");
        form->dopplerMassEdit->setText("40");
        form->dopplerTempEdit->setText("300");
        // The unit is chosen before the number goes in, so the number is entered under the unit it
        // is meant in.
        form->kelvinButton->click();
        form->temperatureEdit1->setText(QString::number(temperature1));
    }

    // Opens the dialog through the menu, with the synthetic spectrum chosen.
    FitDialog *openDialog(MainWindow &window)
    {
        QAction *action = fitAction(window);
        if (!action)
            return nullptr;
        action->trigger();
        FitDialog *dialog = window.fitDialog();
        // Set after the trigger, because opening can fill this field itself when a measured
        // spectrum is open in the main window.
        if (dialog)
            dialog->measuredFileEdit->setText(measuredFile);
        return dialog;
    }

    // Waits with qWait, which runs the event loop, so that what the fit's thread sends to the GUI
    // thread can arrive; a plain sleep would block it. True means only that nothing is running:
    // also after a failed fit, or when none was started. Callers therefore look at the result
    // window or the labels next.
    static bool waitUntilIdle(FitDialog *dialog)
    {
        QElapsedTimer waited;
        waited.start();
        while (dialog->isRunning() && waited.elapsed() < fitTimeoutMs)
            QTest::qWait(10);
        return !dialog->isRunning();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A relative file name used during the tests now lands in the temporary directory instead
        // of wherever the program was started.
        QDir::setCurrent(dir.path());
        measuredFile = dir.filePath("synthetic.csv");
        writeSyntheticSpectrum(measuredFile);
    }

    // Runs after each test and each data row, also after a failed one. Without it a German row
    // would leave its decimal comma to the tests that follow.
    void cleanup()
    {
        QLocale::setDefault(originalLocale);
    }

    void menuOpensTheDialogWithTheFormsValues_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("electronvolt");
        QTest::addColumn<QString>("temperature1");
        QTest::addColumn<double>("startKelvin");
        QTest::newRow("kelvin") << QLocale::c() << false << "7500" << 7500.0;
        // The form converts at 11600 K per eV, so 0.5 eV must arrive in the dialog as 0.5 * 11600
        // = 5800 K.
        QTest::newRow("eV") << QLocale::c() << true << "0.5" << 5800.0;
        QTest::newRow("eV, decimal comma") << QLocale(QLocale::German) << true << "0,5" << 5800.0;
    }

    void menuOpensTheDialogWithTheFormsValues()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, electronvolt);
        QFETCH(QString, temperature1);
        QFETCH(double, startKelvin);
        QLocale::setDefault(locale);

        ModalCloser closer;
        MainWindow window;
        InputPanel *form = window.settingsForm();
        fillForm(form, 0);
        // These four values differ from what fillForm entered and from one another, so a field
        // that is missed or mixed up with another shows in the comparison below.
        form->gaussianEdit->setText("0.07");
        form->lorentzianEdit->setText("0.02");
        form->scaleFactorEdit->setText("1.5");
        form->dopplerTempEdit->setText("450");
        (electronvolt ? form->eVButton : form->kelvinButton)->click();
        // Entered after the unit button, and in the row's own number format: "0,5" for the German
        // locale.
        form->temperatureEdit1->setText(temperature1);

        QVERIFY(fitAction(window));
        // The dialog does not exist until the menu entry is first triggered.
        QVERIFY(!window.fitDialog());
        QVERIFY(fitAction(window));
        fitAction(window)->trigger();
        FitDialog *dialog = window.fitDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Other tests rely on this: they edit the form and use the menu while the dialog is open.
        QVERIFY(!dialog->isModal());

        std::vector<std::string> names;
        for (const FitDialog::ParameterRow &entry : dialog->parameterRows())
            names.push_back(entry.name);
        // Compares the order as well as the names.
        QCOMPARE(names, Fit::parameterNames());

        // The library's own defaults serve as the expected values, so the test follows them when
        // they change. The temperature is passed in kelvin even where the form holds eV.
        const std::vector<Fit::Parameter> defaults = Fit::defaultParameters(startKelvin, 0.07, 0.02, 1.5, 450);
        for (const Fit::Parameter &expected : defaults) {
            const FitDialog::ParameterRow *entry = row(*dialog, expected.name);
            QVERIFY(entry);
            QCOMPARE(entry->vary->isChecked(), expected.varied);
            // Shown in the user's number format.
            QCOMPARE(locale.toDouble(entry->start->text()), expected.start);
        }
        // Checked once more against the number in the data row, so that this check does not rest
        // on what defaultParameters returns.
        QCOMPARE(locale.toDouble(row(*dialog, "temperature")->start->text()), startKelvin);
        QVERIFY(dialog->fitButton->isEnabled());
        QVERIFY(!dialog->cancelButton->isEnabled());
    }

    void dialogFitsTheOpenMeasuredSpectrum()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        QAction *action = fitAction(window);
        QVERIFY(action);
        action->trigger();
        QVERIFY(window.fitDialog());
        // With no measured spectrum open in the main window, the field stays empty.
        QCOMPARE(window.fitDialog()->measuredFileEdit->text(), QString());

        // Answers in place of the file dialog and returns the path at once, so opening a spectrum
        // needs no user.
        const GraphTools::FileChooser chooseMeasured = [&](QWidget *, const QString &, const QString &) {
            return measuredFile;
        };
        window.graphTools()->setFileChoosers(chooseMeasured, chooseMeasured);
        window.graphTools()->openMeasuredAct->trigger();
        // The dialog is still open here, and its empty field is filled. A field that the user has
        // set is kept instead, as reopeningKeepsTheDialogsEdits checks.
        action->trigger();
        QCOMPARE(window.fitDialog()->measuredFileEdit->text(), measuredFile);
    }

    void fitRunsOffTheGuiThreadAndShowsTheResult()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        RecordingRunner recorder;
        dialog->fitJob()->runFit = recorder.runner();

        // What the label shows just after each report of the fit.
        QStringList progressTexts;
        // Reads the label rather than the signal's argument, so it depends on the dialog having
        // updated the label first; Qt calls slots in the order they were connected.
        connect(dialog->fitJob(), &FitJob::progressed, this,
                [&] { progressTexts << dialog->progressLabel->text(); });
        QSignalSpy opened(dialog, &FitDialog::resultWindowOpened);

        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        // Nothing waits between the click and these checks, so the running state and both buttons
        // have to switch within the click itself.
        QVERIFY(dialog->isRunning());
        QVERIFY(!dialog->fitButton->isEnabled());
        QVERIFY(dialog->cancelButton->isEnabled());
        QVERIFY(waitUntilIdle(dialog));

        QCOMPARE(recorder.calls.load(), 1);
        QVERIFY(!recorder.ranOnGuiThread);
        QVERIFY(!progressTexts.isEmpty());
        // Accepts any χ² without a blank in it, so both "Iteration 3   χ² = 812.5" and a value
        // such as 1.2e+06 match. The three blanks before χ² are part of the expected text.
        const QRegularExpression progressLine(QStringLiteral("^Iteration \\d+   χ² = \\S+$"));
        for (const QString &text : progressTexts)
            QVERIFY2(progressLine.match(text).hasMatch(), qPrintable(text));
        QVERIFY(dialog->fitButton->isEnabled());
        QVERIFY(!dialog->cancelButton->isEnabled());

        QCOMPARE(opened.count(), 1);
        FitResultWindow *result = dialog->latestResultWindow();
        QVERIFY(result);
        QVERIFY(result->isVisible());
        // The title carries the file name alone, without its folder.
        QCOMPARE(result->windowTitle(), QString("Fit Result: synthetic.csv"));
        QVERIFY(result->result().converged);
        QVERIFY2(dialog->progressLabel->text().startsWith("Converged after"), qPrintable(dialog->progressLabel->text()));

        const Fit::ParameterResult *temperature = parameter(result->result(), "temperature");
        QVERIFY(temperature);
        // Within 3 % of 9000 K, that is 270 K either way.
        QVERIFY2(std::abs(temperature->value - trueTemperature) < 0.03 * trueTemperature,
                 qPrintable(QString::number(temperature->value) + " ± " + QString::number(temperature->error)));
        // Also tests the error that the fit reports: the truth must lie within three of them. A
        // NaN error fails here, since a comparison with NaN is false.
        QVERIFY(std::abs(temperature->value - trueTemperature) < 3 * temperature->error);

        // The table shows what the fit found, ± its error.
        const int temperatureRow = 0;
        QCOMPARE(result->parameterTable->verticalHeaderItem(temperatureRow)->text(), QString("temperature"));
        // Both sides are rounded alike before they are compared: the table shows six significant
        // digits for the value and three for its error, so 9003.2178 would have to read 9003.22.
        QCOMPARE(result->parameterTable->item(temperatureRow, 0)->text().toDouble(),
                 QString::number(temperature->value, 'g', 6).toDouble());
        QCOMPARE(result->parameterTable->item(temperatureRow, 1)->text().toDouble(),
                 QString::number(temperature->error, 'g', 3).toDouble());
        QCOMPARE(result->parameterTable->item(3, 3)->text(), QString("fixed"));
        QVERIFY(result->summaryLabel->text().contains(
            QStringLiteral("Reduced χ² = ") + QString::number(result->result().reducedChi2, 'g', 6)));
        QCOMPARE(result->correlationTable->rowCount(), 3);
        // The diagonal sets a parameter against itself, so it must be 1.
        QCOMPARE(result->correlationTable->item(1, 1)->text(), QString("1.00"));
        QVERIFY(result->undeterminedLabel->isHidden());

        // The measured spectrum with the best model, the residual underneath.
        const Fit::Result &fitted = result->result();
        // The order matters for the checks below: the measured data comes first and the model
        // second.
        const std::vector<PlotCurve> &curves = result->spectrumGraph->extraCurves();
        QCOMPARE(curves.size(), std::size_t(2));
        QCOMPARE(curves[0].label, QString("measured"));
        QCOMPARE(curves[0].y, fitted.measured);
        QCOMPARE(curves[1].label, QString("best model"));
        QCOMPARE(curves[1].y, fitted.model);
        QCOMPARE(curves[1].x, fitted.x);
        QVERIFY(curves[0].colour != curves[1].colour);
        const std::vector<PlotCurve> &residual = result->residualGraph->extraCurves();
        QCOMPARE(residual.size(), std::size_t(1));
        QCOMPARE(residual[0].y.size(), fitted.x.size());
        // Samples every 97th point, which makes 13 checks for about 1250 points, the first point
        // included.
        for (std::size_t i = 0; i < fitted.x.size(); i += 97)
            QCOMPARE(residual[0].y[i], fitted.measured[i] - fitted.model[i]);
        // Zero has to lie strictly inside the axis, so that residuals of both signs are in view.
        QVERIFY(result->residualGraph->yMin < 0 && result->residualGraph->yMax > 0);
    }

    void parametersTheDataCannotDetermineAreNamed()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        // Leaves only about a dozen of the spectrum's points.
        dialog->rangeBeginEdit->setText("811");
        dialog->rangeEndEdit->setText("812.2");
        // This width and the Doppler temperature both broaden a line, so varying them together on
        // a single line gives the fit parameters that it can hardly tell apart.
        row(*dialog, "gaussian")->vary->setChecked(true);
        row(*dialog, "doppler-temp")->vary->setChecked(true);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        FitResultWindow *result = dialog->latestResultWindow();
        // If no window opened, the dialog's message becomes the failure text, since it says what
        // stopped the fit.
        QVERIFY2(result, qPrintable(dialog->messageLabel->text()));

        // The range from the dialog reached the fit.
        QVERIFY(result->result().x.front() >= 811.0 && result->result().x.back() <= 812.2);
        // One line in the range cannot fix the temperature: the library names
        // it, and the window shows exactly what the library named.
        const std::vector<std::string> &named = result->result().undetermined;
        QVERIFY(std::find(named.begin(), named.end(), "temperature") != named.end());
        QStringList names;
        for (const std::string &name : named)
            names << QString::fromStdString(name);
        QVERIFY(!result->undeterminedLabel->isHidden());
        QCOMPARE(result->undeterminedLabel->text(), "Not determined by the data: " + names.join(", "));
        for (int tableRow = 0; tableRow < result->parameterTable->rowCount(); ++tableRow) {
            const QString name = result->parameterTable->verticalHeaderItem(tableRow)->text();
            const QString error = result->parameterTable->item(tableRow, 1)->text();
            // Compares two truth values, so it fails both for a named parameter without the mark
            // and for a marked one that is not named.
            QVERIFY2((error == "not determined") == names.contains(name), qPrintable(name + ": " + error));
        }
    }

    void cancelStopsTheRunningFit()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        RecordingRunner recorder;
        // Set before the click, because the runner reads it on the fit's thread.
        recorder.hold = true;
        dialog->fitJob()->runFit = recorder.runner();

        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        // The window keeps answering while the fit is held on its thread.
        QTRY_VERIFY(dialog->progressLabel->text().startsWith("Iteration"));
        // Not a race: the first report has been shown, and the runner now sits in its hold until
        // it is cancelled.
        QVERIFY(dialog->isRunning());

        QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        // Proves that the hold ended through the button and not because its 20 s ran out.
        QVERIFY(recorder.sawCancel);
        QVERIFY2(dialog->progressLabel->text().startsWith("Cancelled after"), qPrintable(dialog->progressLabel->text()));
        // A cancelled fit opens no result window, although it had completed an iteration.
        QVERIFY(!dialog->latestResultWindow());
        QVERIFY(dialog->fitButton->isEnabled());
        QVERIFY(!dialog->cancelButton->isEnabled());
    }

    void secondFitCannotStartWhileOneRuns()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        RecordingRunner recorder;
        recorder.hold = true;
        dialog->fitJob()->runFit = recorder.runner();

        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QTRY_VERIFY(dialog->progressLabel->text().startsWith("Iteration"));

        // The menu shows the same dialog with the values the fit started from.
        window.settingsForm()->temperatureEdit1->setText("12000");
        QVERIFY(fitAction(window));
        fitAction(window)->trigger();
        QCOMPARE(window.fitDialog(), dialog);
        // Still the start value of the running fit; the 12000 typed into the form must not replace
        // it.
        QCOMPARE(row(*dialog, "temperature")->start->text(), QString("6000"));
        QVERIFY(!dialog->fitButton->isEnabled());
        // Calls the slot directly, which the disabled button cannot prevent, so startFit itself
        // has to refuse. The Return key below tries a third way in.
        dialog->startFit();
        QTest::keyClick(dialog->measuredFileEdit, Qt::Key_Return);
        // Gives a second fit, had one been started, the time to reach the runner and raise the
        // count to 2.
        QTest::qWait(50);
        QCOMPARE(recorder.calls.load(), 1);

        dialog->cancelFit();
        QVERIFY(waitUntilIdle(dialog));
        // Idle and open, the dialog keeps what it shows; closed and opened
        // again, it takes the form's values afresh.
        QVERIFY(fitAction(window));
        fitAction(window)->trigger();
        QCOMPARE(row(*dialog, "temperature")->start->text(), QString("6000"));
        // Closing is what makes the next opening read the form, so only now does the 12000 arrive.
        dialog->closeButton->click();
        fitAction(window)->trigger();
        QCOMPARE(row(*dialog, "temperature")->start->text(), QString("12000"));
    }

    void closingDuringAFitStopsIt_data()
    {
        QTest::addColumn<bool>("closeMainWindow");
        QTest::newRow("dialog closed") << false;
        QTest::newRow("main window closed") << true;
    }

    void closingDuringAFitStopsIt()
    {
        QFETCH(bool, closeMainWindow);
        // Declared before the window, unlike in the other tests, so it outlives the window even
        // when a check fails while the fit is still held and using it.
        RecordingRunner recorder;
        recorder.hold = true;
        ModalCloser closer;
        // Held by pointer so that the test can destroy the window at a chosen point, after the
        // fit's end has been checked.
        auto window = std::make_unique<MainWindow>();
        fillForm(window->settingsForm(), 6000);
        FitDialog *dialog = openDialog(*window);
        QVERIFY(dialog);
        dialog->fitJob()->runFit = recorder.runner();
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QTRY_VERIFY(dialog->progressLabel->text().startsWith("Iteration"));

        // Either close cancels the fit and its job ends and is joined while
        // the windows still exist: quitting does not wait for the fit.
        if (closeMainWindow)
            QVERIFY(window->close());
        else
            QTest::mouseClick(dialog->closeButton, Qt::LeftButton);
        // Closing hides the dialog without deleting it, for both rows; the checks below still use
        // it.
        QVERIFY(!dialog->isVisible());
        QVERIFY(waitUntilIdle(dialog));
        QVERIFY(recorder.sawCancel);
        // Asks the job itself, besides the dialog's own view of it, which waitUntilIdle has used.
        QVERIFY(!dialog->fitJob()->isRunning());
        QVERIFY(!dialog->latestResultWindow());
        QVERIFY2(dialog->progressLabel->text().startsWith("Cancelled"), qPrintable(dialog->progressLabel->text()));
        window.reset();
    }

    void applyToFormFillsTheFields_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("decimal point") << QLocale::c();
        QTest::newRow("decimal comma") << QLocale(QLocale::German);
    }

    void applyToFormFillsTheFields()
    {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        ModalCloser closer;
        MainWindow window;
        InputPanel *form = window.settingsForm();
        fillForm(form, 6000);
        // A wrong start, 0.05 against the true 0.08. With the parameter varied, the fit must
        // change it, so the applied value differs from what the form held.
        form->gaussianEdit->setText("0.05");
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        row(*dialog, "gaussian")->vary->setChecked(true);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        FitResultWindow *result = dialog->latestResultWindow();
        QVERIFY2(result, qPrintable(dialog->messageLabel->text()));
        const double temperature = parameter(result->result(), "temperature")->value;
        const double gaussian = parameter(result->result(), "gaussian")->value;
        // Within 5 % of 0.08, that is between 0.076 and 0.084.
        QVERIFY2(std::abs(gaussian - trueGaussian) < 0.05 * trueGaussian, qPrintable(QString::number(gaussian)));

        // Temperatures in the user's number format, as a run reads them;
        // the other fields in the C form that the engine reads.
        QTest::mouseClick(result->applyButton, Qt::LeftButton);
        // With a result of 9003.21 the field must read "9003.21" in the C locale and "9003,21" in
        // the German one.
        QCOMPARE(form->temperatureEdit1->text(),
                 QString::number(temperature, 'g', 6).replace(QLatin1Char('.'), locale.decimalPoint()));
        // Takes the field's text back through the conversion to the C form: "9003,21" must come
        // out as "9003.21", or the applied value could not be used in a run.
        QCOMPARE(temperatureText(form->temperatureEdit1->text(), false),
                 QString::number(temperature, 'g', 6).toStdString());
        QCOMPARE(form->gaussianEdit->text(), QString::number(gaussian, 'g', 6));
        // Values the fit held fixed stay as the user typed them.
        QCOMPARE(form->lorentzianEdit->text(), QString("0.01"));
        QCOMPARE(form->scaleFactorEdit->text(), QString("1"));
        QCOMPARE(form->dopplerTempEdit->text(), QString("300"));
        QCOMPARE(form->temperatureEdit2->text(), QString());

        // The unit is looked at when Apply is clicked, not when the window was opened: the same
        // result now goes in as eV, so 9000 K becomes 9000 / 11600 = 0.775862.
        form->eVButton->click();
        QTest::mouseClick(result->applyButton, Qt::LeftButton);
        QCOMPARE(locale.toDouble(form->temperatureEdit1->text()),
                 QString::number(temperature / 11600.0, 'g', 6).toDouble());
    }

    void saveReportWritesBothFiles()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        FitResultWindow *result = dialog->latestResultWindow();
        QVERIFY2(result, qPrintable(dialog->messageLabel->text()));
        // The expected contents come from the same result that the window holds, and the files are
        // compared with them byte for byte.
        const QByteArray json = QByteArray::fromStdString(Fit::reportJson(result->result()));
        const QByteArray table = QByteArray::fromStdString(Fit::reportTable(result->result()));

        struct Case
        {
            QString chosen;
            QString jsonFile;
            QString tableFile;
        };
        // A bare name gets both endings. A name that already carries one of them keeps its stem,
        // so "second_fit.json" gives "second_fit.dat" beside it and not "second_fit.json_fit.dat".
        const Case cases[] = {
            {dir.filePath("first"), dir.filePath("first_fit.json"), dir.filePath("first_fit.dat")},
            {dir.filePath("second_fit.json"), dir.filePath("second_fit.json"), dir.filePath("second_fit.dat")},
            {dir.filePath("third_fit.dat"), dir.filePath("third_fit.json"), dir.filePath("third_fit.dat")},
        };
        for (const Case &entry : cases) {
            QString caption;
            // Refers to variables of this pass of the loop, so it has to be replaced before the
            // next save, as the next pass and the lines after the loop do.
            result->chooseReportName = [&](QWidget *, const QString &text) {
                caption = text;
                return entry.chosen;
            };
            QTest::mouseClick(result->saveReportButton, Qt::LeftButton);
            QCOMPARE(caption, QString("Save Fit Report"));
            QFile jsonFile(entry.jsonFile);
            QFile tableFile(entry.tableFile);
            // Opened without the Text flag, so line ends are compared exactly as they were
            // written.
            QVERIFY2(jsonFile.open(QIODevice::ReadOnly), qPrintable(entry.jsonFile));
            QVERIFY2(tableFile.open(QIODevice::ReadOnly), qPrintable(entry.tableFile));
            QCOMPARE(jsonFile.readAll(), json);
            QCOMPARE(tableFile.readAll(), table);
            QVERIFY(result->messageLabel->text().contains(entry.jsonFile));
        }

        // A cancelled dialog writes nothing; a folder that is not there is named.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        // An empty name is how the chooser reports that the user cancelled.
        result->chooseReportName = [](QWidget *, const QString &) { return QString(); };
        QTest::mouseClick(result->saveReportButton, Qt::LeftButton);
        const QString missing = dir.filePath("no-such-folder/run");
        result->chooseReportName = [&](QWidget *, const QString &) { return missing; };
        QTest::mouseClick(result->saveReportButton, Qt::LeftButton);
        // One listing covers both attempts: neither may leave a file behind, not even one of the
        // pair.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        QVERIFY2(result->messageLabel->text().contains(missing + "_fit.json"), qPrintable(result->messageLabel->text()));
    }

    // After the file dialog the window system may give the focus to another
    // window; the next Escape must close the result, not the fit dialog.
    void saveReportGivesTheFocusBack()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        FitResultWindow *result = dialog->latestResultWindow();
        QVERIFY2(result, qPrintable(dialog->messageLabel->text()));
        QVERIFY(QTest::qWaitForWindowExposed(result));
        const QString chosen = dir.filePath("focus");
        result->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(result));
        // Plays the part of a window system that hands the focus elsewhere: it activates the fit
        // dialog while the name is being chosen. If that does not succeed it returns no name, so
        // the check for the saved file fails instead of the test passing without a focus change.
        result->chooseReportName = [&](QWidget *, const QString &) {
            dialog->activateWindow();
            const bool moved = QTest::qWaitForWindowActive(dialog);
            return moved ? chosen : QString();
        };
        QTest::mouseClick(result->saveReportButton, Qt::LeftButton);
        QVERIFY(QFile::exists(chosen + "_fit.json"));
        // Activation arrives late from the window system: let it settle.
        QTest::qWait(200);
        // By now the result window must have taken the activation back from the fit dialog.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(result));
    }

    // Choosing the menu entry again brings the open dialog forward as the
    // user left it; once closed, it starts again from the form.
    void reopeningKeepsTheDialogsEdits()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        row(*dialog, "gaussian")->start->setText("0.1");
        // The file need not exist, since only the field's text is looked at and no fit is started.
        dialog->measuredFileEdit->setText(dir.filePath("series24.csv"));
        // Triggered directly and not through openDialog, which would overwrite the file name this
        // test is about.
        fitAction(window)->trigger();
        QVERIFY(dialog->isVisible());
        QCOMPARE(row(*dialog, "gaussian")->start->text(), QString("0.1"));
        QCOMPARE(dialog->measuredFileEdit->text(), dir.filePath("series24.csv"));

        dialog->closeButton->click();
        QVERIFY(!dialog->isVisible());
        fitAction(window)->trigger();
        QCOMPARE(QLocale().toDouble(row(*dialog, "gaussian")->start->text()), trueGaussian);
    }

    // Return in a cell of the species table confirms the cell; it starts no fit.
    void returnInTheSpeciesTableStartsNoFit()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        dialog->addSpecies(QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/hydrogen-I.csv"));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // One species was added, yet index 1 is used: row 0 is there from the start.
        QLineEdit *cell = dialog->speciesRows()[1].temperature;
        cell->setFocus();
        cell->clear();
        // Made after the field is cleared, so it counts only what the keys below cause.
        QSignalSpy confirmed(cell, &QLineEdit::editingFinished);
        QSignalSpy opened(dialog, &FitDialog::resultWindowOpened);
        QTest::keyClicks(cell, "7000");
        // A QDialog normally passes Return and Enter on to its default button, so both keys are
        // tried; neither may reach the Fit button.
        QTest::keyClick(cell, Qt::Key_Return);
        QTest::keyClick(cell, Qt::Key_Enter);
        // Asked before events are processed, so a fit begun by the keys would still be seen. The
        // wait that follows catches a result that opens later.
        QVERIFY(!dialog->isRunning());
        QTest::qWait(100);
        QCOMPARE(opened.count(), 0);
        QVERIFY(confirmed.count() >= 1);
        QCOMPARE(cell->text(), QString("7000"));
        QVERIFY(dialog->isVisible());
    }

    // Ctrl+Q ends the program from the fit dialog too.
    void quitFromTheFitDialog()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QAction *exit = nullptr;
        for (QAction *action : window.findChildren<QAction *>())
            if (action->text() == "Exit")
                exit = action;
        QVERIFY(exit);
        QSignalSpy quit(exit, &QAction::triggered);
        // Sent to a field of the dialog, not to the main window, because the shortcut has to work
        // from there.
        QTest::keyClick(dialog->measuredFileEdit, Qt::Key_Q, Qt::ControlModifier);
        // Exactly once: the shortcut must neither be lost nor act twice.
        QCOMPARE(quit.count(), 1);
        QVERIFY(!window.isVisible());
        QVERIFY(!dialog->isVisible());
    }

    void problemsAreNamedInTheDialog()
    {
        ModalCloser closer;
        MainWindow window;
        InputPanel *form = window.settingsForm();
        fillForm(form, 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        const FitDialog::ParameterRow *temperature = row(*dialog, "temperature");

        // One broken input: what names the case in a failure, setUp spoils the input after the
        // dialog has been refilled, and expected is a part of the message that must appear.
        struct Case
        {
            const char *what;
            std::function<void()> setUp;
            QString expected;
        };
        const QString missingMeasured = dir.filePath("missing-measured.csv");
        const QString missingLines = dir.filePath("missing-lines.csv");
        // The functions use the dialog and its temperature row by reference. Both stay valid
        // throughout the loop, because closing and reopening shows the same dialog again.
        const Case cases[] = {
            {"no measured file", [&] { dialog->measuredFileEdit->clear(); }, "No measured spectrum"},
            {"measured file missing", [&] { dialog->measuredFileEdit->setText(missingMeasured); },
             QFileInfo(missingMeasured).fileName()},
            {"start not a number", [&] { temperature->start->setText("warm"); },
             "temperature: the start value \"warm\" is not a number."},
            {"bounds reversed", [&] { temperature->lower->setText("50000"); temperature->upper->setText("400"); },
             "temperature: the lower bound must be below the upper bound."},
            {"start outside the bounds", [&] { temperature->start->setText("200"); },
             "temperature: the start value must lie between the bounds."},
            {"range reversed", [&] { dialog->rangeBeginEdit->setText("800"); dialog->rangeEndEdit->setText("760"); },
             "The fit range must run from the smaller to the larger wavelength."},
            {"line list missing", [&] { form->inputFileEdit->setText(missingLines); }, QFileInfo(missingLines).fileName()},
        };
        for (const Case &entry : cases) {
            QVERIFY(fitAction(window));
            // Each case starts again from the form.
            dialog->closeButton->click();
            fitAction(window)->trigger();
            dialog->measuredFileEdit->setText(measuredFile);
            entry.setUp();
            QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
            // Returns at once when the input is refused before a fit starts, and otherwise waits
            // for the fit to fail.
            QVERIFY(waitUntilIdle(dialog));
            QVERIFY2(dialog->messageLabel->text().contains(entry.expected),
                     qPrintable(QString(entry.what) + ": " + dialog->messageLabel->text()));
            QVERIFY(!dialog->latestResultWindow());
            QVERIFY(dialog->fitButton->isEnabled());
            // The line list belongs to the form, so reopening the dialog would not bring it back;
            // it and the range are restored by hand for the next case.
            form->inputFileEdit->setText(lineList());
            dialog->rangeBeginEdit->clear();
            dialog->rangeEndEdit->clear();
        }
    }

    // Text in Temperature 1 that is no temperature gives no start, rather
    // than a start of 0 K, and the dialog says which field to mend.
    void startTemperatureThatIsNoNumberGivesNoStart_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters") << "abc";
        // Begins with a valid number, so a conversion that stops at the first bad character would
        // wrongly give 5000.
        QTest::newRow("a mnemonic typed into the field") << "5000i";
    }

    void startTemperatureThatIsNoNumberGivesNoStart()
    {
        QFETCH(QString, typed);
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        window.settingsForm()->temperatureEdit1->setText(typed);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        QCOMPARE(row(*dialog, "temperature")->start->text(), QString());
        // The message has to name the field and quote the text, so that the user knows what to
        // mend and where.
        QVERIFY2(dialog->messageLabel->text().contains("Temperature 1") && dialog->messageLabel->text().contains(typed),
                 qPrintable(dialog->messageLabel->text()));
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        // Refused within the click: the empty start value must stop the attempt before a job runs.
        QVERIFY(!dialog->isRunning());
        QCOMPARE(dialog->progressLabel->text(), QString("Check the input"));
    }

    // What an earlier attempt showed goes with the next one: no old
    // verdict above a new error, no old error under valid values.
    void statusIsClearedOnEveryAttempt()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        QVERIFY2(dialog->progressLabel->text().startsWith("Converged"), qPrintable(dialog->progressLabel->text()));

        row(*dialog, "temperature")->start->setText("warm");
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        // No wait is needed, since the input is checked within the click. The earlier "Converged"
        // text must already be gone.
        QCOMPARE(dialog->progressLabel->text(), QString("Check the input"));
        QVERIFY(dialog->messageLabel->text().contains("warm"));

        dialog->close();
        QVERIFY(fitAction(window));
        fitAction(window)->trigger();
        // Reopening also resets the status, so neither the verdict nor the complaint about "warm"
        // is left.
        QCOMPARE(dialog->progressLabel->text(), QString("Not started"));
        QCOMPARE(dialog->messageLabel->text(), QString());
    }

    // The fit takes the emitter's mass from the dialog, which starts from
    // the form's.
    void dopplerMassComesFromTheDialog()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        window.settingsForm()->dopplerMassEdit->setText("14");
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        QCOMPARE(dialog->dopplerMassEdit->text(), QString("14"));
        dialog->dopplerMassEdit->setText("39.95");
        // Atomic because the runner below stores into it on the fit's thread.
        std::atomic<double> massSeen{0.0};
        // Only the problem handed to the fit matters here, so the runner notes the mass and
        // throws. The error ends the job without any computing, and the dialog must still become
        // idle.
        dialog->fitJob()->runFit = [&](const Fit::Problem &problem, const std::function<void(const Fit::Progress &)> &,
                                       const std::atomic<bool> *) -> Fit::Result {
            massSeen = problem.dopplerMass;
            throw Fit::Error("stopped by the test");
        };
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        // The value edited in the dialog wins over the 14 still in the form.
        QCOMPARE(massSeen.load(), 39.95);

        dialog->dopplerMassEdit->setText("heavy");
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY2(dialog->messageLabel->text().contains("Doppler mass"), qPrintable(dialog->messageLabel->text()));
    }

    // The result stays above the main window, clear of the dialog's
    // buttons, is listed in the Window menu, and Escape closes it.
    void resultWindowStaysInReach()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        // A QPointer turns null when its window is deleted, which the last check of this test
        // relies on.
        QPointer<FitResultWindow> result = dialog->latestResultWindow();
        QVERIFY2(result, qPrintable(dialog->messageLabel->text()));
        QVERIFY(QTest::qWaitForWindowExposed(result));

        // A tool window stays above its parent, which is why the parent is checked as well.
        QCOMPARE(result->windowType(), Qt::Tool);
        QCOMPARE(result->parentWidget(), static_cast<QWidget *>(&window));
        const QRect screen = result->screen()->availableGeometry();
        QVERIFY(result->frameGeometry().width() <= screen.width() && result->frameGeometry().height() <= screen.height());
        // Both rectangles are brought to screen coordinates; the result's includes its frame, so a
        // title bar over a button counts as covering it.
        for (QPushButton *button : {dialog->fitButton, dialog->closeButton}) {
            const QRect buttonOnScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(!result->frameGeometry().intersects(buttonOnScreen), qPrintable(button->text()));
        }

        QMenu *windowMenu = menuNamed(window, QStringLiteral("Window"));
        QVERIFY(windowMenu);
        // Stands in for the user opening the menu, so that the entries are up to date when they
        // are read below.
        emit windowMenu->aboutToShow();
        QAction *entry = nullptr;
        for (QAction *action : windowMenu->actions())
            if (action->text() == result->windowTitle())
                entry = action;
        QVERIFY(entry);
        // Minimized first, so that the entry has to restore the window and not merely raise it.
        result->showMinimized();
        entry->trigger();
        QVERIFY(!result->isMinimized());

        result->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(result));
        QTest::keyClick(result, Qt::Key_Escape);
        // Deletion by deleteLater waits for the event loop. This carries it out now, so the
        // QPointer can be checked straight away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!result);
    }

    // Apply to Form takes only values the data fixed: one the fit could not
    // determine, or one held by its bound, is left out and named.
    void applyToFormLeavesOutWhatTheFitDidNotFix_data()
    {
        QTest::addColumn<QString>("temperatureState");
        QTest::addColumn<QString>("dopplerState");
        QTest::newRow("temperature undetermined, doppler-temp at its bound") << "undetermined" << "at bound";
        QTest::newRow("temperature at its bound, doppler-temp undetermined") << "at bound" << "undetermined";
        QTest::newRow("both fixed by the data") << "fitted" << "fitted";
    }

    void applyToFormLeavesOutWhatTheFitDidNotFix()
    {
        QFETCH(QString, temperatureState);
        QFETCH(QString, dopplerState);
        ModalCloser closer;
        MainWindow window;
        InputPanel *form = window.settingsForm();
        fillForm(form, 6000);

        Fit::Result fitted;
        fitted.converged = true;
        // Builds a result entry by hand, so that a state can be set without finding data that
        // leads to it. An undetermined parameter gets a NaN error and is listed by name; one at
        // its bound keeps a finite error and only carries the flag.
        const auto add = [&](const std::string &name, double value, const QString &state) {
            Fit::ParameterResult entry;
            entry.name = name;
            entry.value = value;
            entry.error = state == "undetermined" ? std::numeric_limits<double>::quiet_NaN() : 1.0;
            entry.varied = true;
            entry.atBound = state == "at bound";
            fitted.parameters.push_back(entry);
            if (state == "undetermined")
                fitted.undetermined.push_back(name);
        };
        add("temperature", 7777, temperatureState);
        add("gaussian", 0.0555, "fitted");
        // The 0 would be plain to see if it were applied by mistake, since the form holds 300 for
        // this field.
        add("doppler-temp", 0.0, dopplerState == "fitted" ? "fitted" : dopplerState);
        if (dopplerState == "fitted")
            fitted.parameters.back().value = 450;
        // Has the main window as parent but lives on the stack. Declared later, it is destroyed
        // first and leaves its parent, so it is not deleted twice.
        FitResultWindow result(fitted, measuredFile, form, &window);
        QTest::mouseClick(result.applyButton, Qt::LeftButton);

        // Fixed by the data in all rows, so it must be applied even when its neighbours are left
        // out.
        QCOMPARE(form->gaussianEdit->text(), QString("0.0555"));
        QCOMPARE(form->temperatureEdit1->text(), temperatureState == "fitted" ? QString("7777") : QString("6000"));
        QCOMPARE(form->dopplerTempEdit->text(), dopplerState == "fitted" ? QString("450") : QString("300"));
        const QString message = result.messageLabel->text();
        // The expected text for "undetermined" is "temperature (not determined)". replace changes
        // temperatureState itself, so checks on the original word must stay above this line;
        // "fitted" contains neither phrase and remains as it is.
        QCOMPARE(message.contains("temperature (" + temperatureState.replace("at bound", "at a bound").replace("undetermined", "not determined") + ")"),
                 temperatureState != "fitted");
        QCOMPARE(message.contains("doppler-temp ("), dopplerState != "fitted");
        // The table marks a value held by its bound.
        for (int tableRow = 0; tableRow < result.parameterTable->rowCount(); ++tableRow) {
            const QString name = result.parameterTable->verticalHeaderItem(tableRow)->text();
            // Relies on the table listing the parameters in the order of the result.
            const bool atBound = fitted.parameters[std::size_t(tableRow)].atBound;
            QCOMPARE(result.parameterTable->item(tableRow, 0)->text().endsWith("(at bound)"), atBound);
            Q_UNUSED(name);
        }
    }

    // A fit whose model does not explain the data says so, in red, in the
    // words the report uses.
    // The verdict is always there with its noise ratio: red when the model
    // does not explain the data, and saying so when it does.
    void verdictIsAlwaysShownWithTheNoiseRatio()
    {
        ModalCloser closer;
        MainWindow window;
        Fit::Result fitted;
        fitted.converged = true;
        fitted.adequate = false;
        fitted.noiseRatio = 1600;
        fitted.adequacyMessage = "The model does not explain the data: noise ratio 1600, above 4.";
        FitResultWindow inadequate(fitted, measuredFile, window.settingsForm(), &window);
        // isHidden asks whether the label itself was hidden. isVisible would be false here in any
        // case, since the test does not show the window.
        QVERIFY(!inadequate.adequacyLabel->isHidden());
        // Only the beginning is compared, which leaves the label free to add to the message.
        QVERIFY(inadequate.adequacyLabel->text().startsWith(fitted.adequacyMessage));
        QVERIFY(inadequate.adequacyLabel->styleSheet().contains("#b00000"));

        // The same result is altered and used again, after all checks on the first window are
        // done.
        fitted.adequate = true;
        fitted.noiseRatio = 1.034;
        fitted.adequacyMessage.clear();
        FitResultWindow adequate(fitted, measuredFile, window.settingsForm(), &window);
        QVERIFY(!adequate.adequacyLabel->isHidden());
        // With the message empty, the window must supply its own words, and 1.034 is shortened to
        // 1.03.
        QVERIFY2(adequate.adequacyLabel->text().startsWith("Adequate")
                     && adequate.adequacyLabel->text().contains("noise ratio 1.03"),
                 qPrintable(adequate.adequacyLabel->text()));
        QVERIFY(!adequate.adequacyLabel->styleSheet().contains("#b00000"));
    }

    // Right-clicking the result's plot offers its picture; the picture
    // holds both graphs at the size chosen.
    void resultPlotExportsAPicture()
    {
        // The export dialog is answered by the timer below, with its own format, name and size, so
        // the closer must leave it alone.
        ModalCloser closer(ModalCloser::Answers::MessageBoxesOnly);
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        FitResultWindow *result = dialog->latestResultWindow();
        QVERIFY2(result, qPrintable(dialog->messageLabel->text()));
        QVERIFY(QTest::qWaitForWindowExposed(result));

        const QString base = dir.filePath("fit-picture");
        bool exported = false;
        // A modal dialog keeps its caller waiting but runs an event loop, so a timer can still act
        // on it. It polls until the export dialog is the active one.
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            auto *export_ = qobject_cast<ExportDialog *>(QApplication::activeModalWidget());
            if (!export_)
                return;
            // Stopped before Save is clicked, because the click may process events and another
            // tick would then answer the dialog a second time.
            answer.stop();
            // Chosen by the format stored with the entry, so neither its wording nor its place in
            // the list matters.
            export_->formatBox->setCurrentIndex(export_->formatBox->findData(int(GraphExport::Format::Png)));
            export_->fileEdit->setText(base + ".png");
            export_->widthBox->setValue(900);
            export_->heightBox->setValue(700);
            export_->buttons->button(QDialogButtonBox::Save)->click();
            exported = true;
        });
        answer.start(10);
        QTimer menuAnswer;
        connect(&menuAnswer, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            menuAnswer.stop();
            for (QAction *action : menu->actions())
                if (action->text() == "Export Picture...")
                    QTimer::singleShot(0, action, &QAction::trigger);
            menu->close();
        });
        menuAnswer.start(10);
        // A position inside the graph; the event needs the same point in screen coordinates too,
        // which is where a context menu is usually placed.
        const QPoint position(80, 80);
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, result->spectrumGraph->mapToGlobal(position));
        // Does not return until the graph has handled the event, which may include the whole life
        // of the menu. Both timers therefore have to be running before it.
        QApplication::sendEvent(result->spectrumGraph, &event);
        QTRY_VERIFY(exported);
        QImage image;
        // Tried repeatedly until the file can be read as a picture.
        QTRY_VERIFY(image.load(base + ".png"));
        QCOMPARE(image.size(), QSize(900, 700));
        QVERIFY(result->messageLabel->text().contains("fit-picture.png"));
    }
};

// Supplies main with a QApplication and runs the class above. The .moc file must be included after
// it, because a class with Q_OBJECT that is defined in a .cpp file has its generated code compiled
// here.
QTEST_MAIN(FitDialogTest)
#include "test_fit_dialog.moc"
