#include "Fit.h"
#include "FitDialog.h"
#include "FitJob.h"
#include "FitResultWindow.h"
#include "Graph.h"
#include "GraphTools.h"
#include "InputPanel.h"
#include "MainWindow.h"
#include "TemperatureText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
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

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

constexpr double trueTemperature = 9000.0;
constexpr double trueGaussian = 0.08;
constexpr int fitTimeoutMs = 60000;

// Answers the start-up boxes of the main window.
class ModalCloser : public QObject
{
public:
    ModalCloser()
    {
        connect(&timer, &QTimer::timeout, this, [] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                if (auto *box = qobject_cast<QMessageBox *>(modal))
                    box->done(QMessageBox::Ok);
                else
                    modal->close();
            }
        });
        timer.start(10);
    }

private:
    QTimer timer;
};

// Wraps the real fit: records the thread it runs on and, when holding, keeps
// the fit after its first iteration until the job is cancelled, so that a
// test acts while a fit is known to be running.
struct RecordingRunner
{
    bool hold = false;
    std::atomic<int> calls{0};
    std::atomic<bool> ranOnGuiThread{false};
    std::atomic<bool> sawCancel{false};

    FitJob::Runner runner()
    {
        return [this](const Fit::Problem &problem, const std::function<void(const Fit::Progress &)> &onProgress,
                      const std::atomic<bool> *cancel) {
            ++calls;
            ranOnGuiThread = QThread::currentThread() == qApp->thread();
            bool held = false;
            const auto report = [&](const Fit::Progress &progress) {
                onProgress(progress);
                if (!hold || held)
                    return;
                held = true;
                QElapsedTimer waited;
                waited.start();
                while (!cancel->load() && waited.elapsed() < 20000)
                    QThread::msleep(5);
                sawCancel = cancel->load();
            };
            return Fit::run(problem, report, cancel);
        };
    }
};

QMenu *menuNamed(QMainWindow &window, const QString &title)
{
    for (QAction *action : window.menuBar()->actions())
        if (action->text() == title)
            return action->menu();
    return nullptr;
}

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

const FitDialog::ParameterRow *row(const FitDialog &dialog, const std::string &name)
{
    for (const FitDialog::ParameterRow &entry : dialog.parameterRows())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

const Fit::ParameterResult *parameter(const Fit::Result &result, const std::string &name)
{
    for (const Fit::ParameterResult &entry : result.parameters)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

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
    for (double x = 735.0; x <= 860.0; x += 0.1) {
        problem.measured.x.push_back(x);
        problem.measured.y.push_back(0.0);
    }
    problem.dopplerMass = 40;
    problem.parameters = Fit::defaultParameters(trueTemperature, trueGaussian, 0.01, 1.0, 300.0);
    for (Fit::Parameter &entry : problem.parameters) {
        entry.varied = false;
        if (entry.name == "scale")
            entry.start = 1.0;
    }
    const Fit::Result clean = Fit::run(problem);
    QVERIFY(!clean.model.empty());
    const double peak = *std::max_element(clean.model.begin(), clean.model.end());
    QVERIFY(peak > 0);

    std::mt19937 generator(7);
    std::normal_distribution<double> noise(0.0, 0.002 * peak);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&file);
    out << "# synthetic spectrum, T = " << trueTemperature << " K\n";
    for (std::size_t i = 0; i < clean.x.size(); ++i)
        out << QString::number(clean.x[i], 'g', 10) << ',' << QString::number(clean.model[i] + noise(generator), 'g', 10)
            << '\n';
}

} // namespace

class FitDialogTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString measuredFile;
    QLocale originalLocale;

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
        if (dialog)
            dialog->measuredFileEdit->setText(measuredFile);
        return dialog;
    }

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
        QDir::setCurrent(dir.path());
        measuredFile = dir.filePath("synthetic.csv");
        writeSyntheticSpectrum(measuredFile);
    }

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
        form->gaussianEdit->setText("0.07");
        form->lorentzianEdit->setText("0.02");
        form->scaleFactorEdit->setText("1.5");
        form->dopplerTempEdit->setText("450");
        (electronvolt ? form->eVButton : form->kelvinButton)->click();
        form->temperatureEdit1->setText(temperature1);

        QVERIFY(fitAction(window));
        QVERIFY(!window.fitDialog());
        fitAction(window)->trigger();
        FitDialog *dialog = window.fitDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());

        std::vector<std::string> names;
        for (const FitDialog::ParameterRow &entry : dialog->parameterRows())
            names.push_back(entry.name);
        QCOMPARE(names, Fit::parameterNames());

        const std::vector<Fit::Parameter> defaults = Fit::defaultParameters(startKelvin, 0.07, 0.02, 1.5, 450);
        for (const Fit::Parameter &expected : defaults) {
            const FitDialog::ParameterRow *entry = row(*dialog, expected.name);
            QVERIFY(entry);
            QCOMPARE(entry->vary->isChecked(), expected.varied);
            // Shown in the user's number format.
            QCOMPARE(locale.toDouble(entry->start->text()), expected.start);
        }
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
        action->trigger();
        QCOMPARE(window.fitDialog()->measuredFileEdit->text(), QString());

        const GraphTools::FileChooser chooseMeasured = [&](QWidget *, const QString &, const QString &) {
            return measuredFile;
        };
        window.graphTools()->setFileChoosers(chooseMeasured, chooseMeasured);
        window.graphTools()->openMeasuredAct->trigger();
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
        connect(dialog->fitJob(), &FitJob::progressed, this,
                [&] { progressTexts << dialog->progressLabel->text(); });
        QSignalSpy opened(dialog, &FitDialog::resultWindowOpened);

        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(dialog->isRunning());
        QVERIFY(!dialog->fitButton->isEnabled());
        QVERIFY(dialog->cancelButton->isEnabled());
        QVERIFY(waitUntilIdle(dialog));

        QCOMPARE(recorder.calls.load(), 1);
        QVERIFY(!recorder.ranOnGuiThread);
        QVERIFY(!progressTexts.isEmpty());
        const QRegularExpression progressLine(QStringLiteral("^Iteration \\d+   χ² = \\S+$"));
        for (const QString &text : progressTexts)
            QVERIFY2(progressLine.match(text).hasMatch(), qPrintable(text));
        QVERIFY(dialog->fitButton->isEnabled());
        QVERIFY(!dialog->cancelButton->isEnabled());

        QCOMPARE(opened.count(), 1);
        FitResultWindow *result = dialog->latestResultWindow();
        QVERIFY(result);
        QVERIFY(result->isVisible());
        QCOMPARE(result->windowTitle(), QString("Fit Result: synthetic.csv"));
        QVERIFY(result->result().converged);
        QVERIFY2(dialog->progressLabel->text().startsWith("Converged after"), qPrintable(dialog->progressLabel->text()));

        const Fit::ParameterResult *temperature = parameter(result->result(), "temperature");
        QVERIFY(temperature);
        QVERIFY2(std::abs(temperature->value - trueTemperature) < 0.03 * trueTemperature,
                 qPrintable(QString::number(temperature->value) + " ± " + QString::number(temperature->error)));
        QVERIFY(std::abs(temperature->value - trueTemperature) < 3 * temperature->error);

        // The table shows what the fit found, ± its error.
        const int temperatureRow = 0;
        QCOMPARE(result->parameterTable->verticalHeaderItem(temperatureRow)->text(), QString("temperature"));
        QCOMPARE(result->parameterTable->item(temperatureRow, 0)->text().toDouble(),
                 QString::number(temperature->value, 'g', 6).toDouble());
        QCOMPARE(result->parameterTable->item(temperatureRow, 1)->text().toDouble(),
                 QString::number(temperature->error, 'g', 3).toDouble());
        QCOMPARE(result->parameterTable->item(3, 3)->text(), QString("fixed"));
        QVERIFY(result->summaryLabel->text().contains(
            QStringLiteral("Reduced χ² = ") + QString::number(result->result().reducedChi2, 'g', 6)));
        QCOMPARE(result->correlationTable->rowCount(), 3);
        QCOMPARE(result->correlationTable->item(1, 1)->text(), QString("1.00"));
        QVERIFY(result->undeterminedLabel->isHidden());

        // The measured spectrum with the best model, the residual underneath.
        const Fit::Result &fitted = result->result();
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
        for (std::size_t i = 0; i < fitted.x.size(); i += 97)
            QCOMPARE(residual[0].y[i], fitted.measured[i] - fitted.model[i]);
        QVERIFY(result->residualGraph->yMin < 0 && result->residualGraph->yMax > 0);
    }

    void parametersTheDataCannotDetermineAreNamed()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        dialog->rangeBeginEdit->setText("811");
        dialog->rangeEndEdit->setText("812.2");
        row(*dialog, "gaussian")->vary->setChecked(true);
        row(*dialog, "doppler-temp")->vary->setChecked(true);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        FitResultWindow *result = dialog->latestResultWindow();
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
            QVERIFY2((error == "not determined") == names.contains(name), qPrintable(name + ": " + error));
        }
    }

    void cancelStopsTheRunningFit()
    {
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm(), 6000);
        FitDialog *dialog = openDialog(window);
        RecordingRunner recorder;
        recorder.hold = true;
        dialog->fitJob()->runFit = recorder.runner();

        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        // The window keeps answering while the fit is held on its thread.
        QTRY_VERIFY(dialog->progressLabel->text().startsWith("Iteration"));
        QVERIFY(dialog->isRunning());

        QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        QVERIFY(recorder.sawCancel);
        QVERIFY2(dialog->progressLabel->text().startsWith("Cancelled after"), qPrintable(dialog->progressLabel->text()));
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
        RecordingRunner recorder;
        recorder.hold = true;
        dialog->fitJob()->runFit = recorder.runner();

        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QTRY_VERIFY(dialog->progressLabel->text().startsWith("Iteration"));

        // The menu shows the same dialog with the values the fit started from.
        window.settingsForm()->temperatureEdit1->setText("12000");
        fitAction(window)->trigger();
        QCOMPARE(window.fitDialog(), dialog);
        QCOMPARE(row(*dialog, "temperature")->start->text(), QString("6000"));
        QVERIFY(!dialog->fitButton->isEnabled());
        dialog->startFit();
        QTest::keyClick(dialog->measuredFileEdit, Qt::Key_Return);
        QTest::qWait(50);
        QCOMPARE(recorder.calls.load(), 1);

        dialog->cancelFit();
        QVERIFY(waitUntilIdle(dialog));
        // Idle again, the menu takes the form's values afresh.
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
        RecordingRunner recorder;
        recorder.hold = true;
        ModalCloser closer;
        auto window = std::make_unique<MainWindow>();
        fillForm(window->settingsForm(), 6000);
        FitDialog *dialog = openDialog(*window);
        dialog->fitJob()->runFit = recorder.runner();
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QTRY_VERIFY(dialog->progressLabel->text().startsWith("Iteration"));

        if (closeMainWindow) {
            window->close();
            window.reset();
            QVERIFY(recorder.sawCancel);
            return;
        }
        QTest::mouseClick(dialog->closeButton, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QVERIFY(waitUntilIdle(dialog));
        QVERIFY(recorder.sawCancel);
        QVERIFY(!dialog->latestResultWindow());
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
        form->gaussianEdit->setText("0.05");
        FitDialog *dialog = openDialog(window);
        row(*dialog, "gaussian")->vary->setChecked(true);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        FitResultWindow *result = dialog->latestResultWindow();
        QVERIFY2(result, qPrintable(dialog->messageLabel->text()));
        const double temperature = parameter(result->result(), "temperature")->value;
        const double gaussian = parameter(result->result(), "gaussian")->value;
        QVERIFY2(std::abs(gaussian - trueGaussian) < 0.05 * trueGaussian, qPrintable(QString::number(gaussian)));

        // Temperatures in the user's number format, as a run reads them;
        // the other fields in the C form that the engine reads.
        QTest::mouseClick(result->applyButton, Qt::LeftButton);
        QCOMPARE(form->temperatureEdit1->text(),
                 QString::number(temperature, 'g', 6).replace(QLatin1Char('.'), locale.decimalPoint()));
        QCOMPARE(temperatureText(form->temperatureEdit1->text(), false),
                 QString::number(temperature, 'g', 6).toStdString());
        QCOMPARE(form->gaussianEdit->text(), QString::number(gaussian, 'g', 6));
        // Values the fit held fixed stay as the user typed them.
        QCOMPARE(form->lorentzianEdit->text(), QString("0.01"));
        QCOMPARE(form->scaleFactorEdit->text(), QString("1"));
        QCOMPARE(form->dopplerTempEdit->text(), QString("300"));
        QCOMPARE(form->temperatureEdit2->text(), QString());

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
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        FitResultWindow *result = dialog->latestResultWindow();
        QVERIFY2(result, qPrintable(dialog->messageLabel->text()));
        const QByteArray json = QByteArray::fromStdString(Fit::reportJson(result->result()));
        const QByteArray table = QByteArray::fromStdString(Fit::reportTable(result->result()));

        struct Case
        {
            QString chosen;
            QString jsonFile;
            QString tableFile;
        };
        const Case cases[] = {
            {dir.filePath("first"), dir.filePath("first_fit.json"), dir.filePath("first_fit.dat")},
            {dir.filePath("second_fit.json"), dir.filePath("second_fit.json"), dir.filePath("second_fit.dat")},
            {dir.filePath("third_fit.dat"), dir.filePath("third_fit.json"), dir.filePath("third_fit.dat")},
        };
        for (const Case &entry : cases) {
            QString caption;
            result->chooseReportName = [&](QWidget *, const QString &text) {
                caption = text;
                return entry.chosen;
            };
            QTest::mouseClick(result->saveReportButton, Qt::LeftButton);
            QCOMPARE(caption, QString("Save Fit Report"));
            QFile jsonFile(entry.jsonFile);
            QFile tableFile(entry.tableFile);
            QVERIFY2(jsonFile.open(QIODevice::ReadOnly), qPrintable(entry.jsonFile));
            QVERIFY2(tableFile.open(QIODevice::ReadOnly), qPrintable(entry.tableFile));
            QCOMPARE(jsonFile.readAll(), json);
            QCOMPARE(tableFile.readAll(), table);
            QVERIFY(result->messageLabel->text().contains(entry.jsonFile));
        }

        // A cancelled dialog writes nothing; a folder that is not there is named.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        result->chooseReportName = [](QWidget *, const QString &) { return QString(); };
        QTest::mouseClick(result->saveReportButton, Qt::LeftButton);
        const QString missing = dir.filePath("no-such-folder/run");
        result->chooseReportName = [&](QWidget *, const QString &) { return missing; };
        QTest::mouseClick(result->saveReportButton, Qt::LeftButton);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        QVERIFY2(result->messageLabel->text().contains(missing + "_fit.json"), qPrintable(result->messageLabel->text()));
    }

    void problemsAreNamedInTheDialog()
    {
        ModalCloser closer;
        MainWindow window;
        InputPanel *form = window.settingsForm();
        fillForm(form, 6000);
        FitDialog *dialog = openDialog(window);
        const FitDialog::ParameterRow *temperature = row(*dialog, "temperature");

        struct Case
        {
            const char *what;
            std::function<void()> setUp;
            QString expected;
        };
        const QString missingMeasured = dir.filePath("missing-measured.csv");
        const QString missingLines = dir.filePath("missing-lines.csv");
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
            fitAction(window)->trigger();
            dialog->measuredFileEdit->setText(measuredFile);
            entry.setUp();
            QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
            QVERIFY(waitUntilIdle(dialog));
            QVERIFY2(dialog->messageLabel->text().contains(entry.expected),
                     qPrintable(QString(entry.what) + ": " + dialog->messageLabel->text()));
            QVERIFY(!dialog->latestResultWindow());
            QVERIFY(dialog->fitButton->isEnabled());
            form->inputFileEdit->setText(lineList());
            dialog->rangeBeginEdit->clear();
            dialog->rangeEndEdit->clear();
        }
    }
};

QTEST_MAIN(FitDialogTest)
#include "test_fit_dialog.moc"
