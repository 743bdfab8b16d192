/*
 * Runs the main window and its batch window as a user would, with menu actions, clicks and keys,
 * and checks what they show and write. A noisy series is first computed with the fit library
 * itself, so the fitted temperatures can be held against known ones. File choosers are replaced by
 * functions that return a path, and a timer answers message boxes, so no test waits for a person.
 * The fits go on after the menu action returns; tests that need results let the event loop run
 * until the batch is idle, then compare table, plot, status text and exported files with each
 * other.
 */
#include "BatchJob.h"
#include "BatchWindow.h"
#include "CalculationPanel.h"
#include "DataGraph.h"
#include "ExportDialog.h"
#include "Fit.h"
#include "FitDialog.h"
#include "Graph.h"
#include "GraphTools.h"
#include "InputPanel.h"
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>

namespace {

// Three minutes: the bound for a whole batch, and in the cancel test for the first spectrum alone.
constexpr int batchTimeoutMs = 180000;
// The order is that of the intensity columns in the series. Column 1 of the file holds the
// wavelength, so entry r belongs to file column r + 2: 7000 is column 2 and 11000 is column 4.
const double trueTemperatures[] = {7000.0, 9000.0, 11000.0};

// Answers every box that opens, and records what the last one said.
class BoxAnswerer : public QObject
{
public:
    // A modal box runs an event loop of its own inside the call that opened it, so the test's next
    // statement is not reached until the box closes. The timer fires within that loop and closes
    // it.
    BoxAnswerer()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    // The text is taken before done(), since the code that opened the box may
                    // destroy it as soon as it closes.
                    lastText = box->text();
                    box->done(QMessageBox::Ok);
                } else {
                    // Any other modal window is closed without being used, so a test that wants to
                    // fill in a dialog must drop this object first.
                    modal->close();
                }
            }
        });
        timer.start(10);
    }
    // Empty until the first message box, then overwritten by each later one; it is not cleared in
    // between.
    QString lastText;

private:
    QTimer timer;
};

// Finds an entry of a top-level menu. The menu title is compared without its mnemonic mark, but
// the entry's text must match exactly, dots included. Null when either is not found.
QAction *menuAction(QMainWindow &window, const QString &menuTitle, const QString &text)
{
    for (QAction *top : window.menuBar()->actions()) {
        if (top->text().remove(QLatin1Char('&')) != menuTitle || !top->menu())
            continue;
        for (QAction *action : top->menu()->actions())
            if (action->text() == text)
                return action;
    }
    return nullptr;
}

QString lineList()
{
    return QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv");
}

// The fit library's model at each true temperature (nothing varied gives
// the model at the start values), with seeded noise: one column each.
void writeSyntheticSeries(const QString &fileName)
{
    std::vector<double> x;
    std::vector<std::vector<double>> columns;
    // One generator with a fixed seed serves all three columns: the noise repeats from run to run,
    // yet differs from column to column because the sequence runs on.
    std::mt19937 generator(11);
    for (double temperature : trueTemperatures) {
        Fit::Problem problem;
        problem.lineListFile = lineList();
        for (double wavelength = 735.0; wavelength <= 860.0; wavelength += 0.1) {
            problem.measured.x.push_back(wavelength);
            // The zeros only fill the y column: what is used afterwards is the model and its x
            // values, not a comparison with these intensities.
            problem.measured.y.push_back(0.0);
        }
        problem.dopplerMass = 40;
        // The numbers 0.08, 0.01 and 300 and the mass of 40 are also what fillForm enters, so a
        // fit started from the form can describe this series.
        problem.parameters = Fit::defaultParameters(temperature, 0.08, 0.01, 1.0, 300.0);
        for (Fit::Parameter &entry : problem.parameters) {
            entry.varied = false;
            if (entry.name == "scale")
                entry.start = 1.0;
        }
        const Fit::Result clean = Fit::run(problem);
        // A failure here returns from this function only, not from initTestCase. It still marks
        // initTestCase as failed, and Qt Test then runs none of the tests.
        QVERIFY(!clean.model.empty());
        const double peak = *std::max_element(clean.model.begin(), clean.model.end());
        // The same spread at every point, 0.2 % of the column's highest value: a peak of 500 gives
        // a standard deviation of 1.
        std::normal_distribution<double> noise(0.0, 0.002 * peak);
        std::vector<double> column;
        for (double value : clean.model)
            column.push_back(value + noise(generator));
        // Each pass uses the same wavelength grid, so the x values kept from the last pass serve
        // all columns.
        x = clean.x;
        columns.push_back(column);
    }
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // Declared after the file and so destroyed before it: the stream writes out its buffer while
    // the file is still open.
    QTextStream out(&file);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Ten digits round far below the noise, and they drop the tail that adding 0.1 over and
        // over leaves on the wavelengths.
        out << QString::number(x[i], 'g', 10);
        for (const std::vector<double> &column : columns)
            out << ',' << QString::number(column[i], 'g', 10);
        out << '\n';
    }
}

// Fields of one CSV line without quotes (the fixture's names need none).
QStringList fields(const QByteArray &line)
{
    return QString::fromUtf8(line).split(QLatin1Char(','));
}

} // namespace

// Qt Test calls initTestCase once and then each of the other slots. The slots share only the
// directory and the series file; each builds its own main window, so none depends on the state
// another left behind.
class BatchWindowTest : public QObject
{
    Q_OBJECT

private:
    // The directory and what the tests wrote there are removed when the test object is destroyed.
    QTemporaryDir dir;
    QString seriesFile;

    // Fills in one set of conditions; only the range and the first temperature differ between
    // tests. That temperature is the 8000 the batch tests start from, which is none of the true
    // ones, so the fits have to move to reach them.
    static void fillForm(InputPanel *form, const QString &begin, const QString &end, const QString &temperature1)
    {
        form->wavenumberEdit->setText("1");
        form->lorentzianEdit->setText("0.01");
        form->gaussianEdit->setText("0.08");
        form->beginningEdit->setText(begin);
        form->endingEdit->setText(end);
        form->pixelWidthEdit->setText("0.1");
        form->squareWidthEdit->setText("0");
        form->scaleFactorEdit->setText("1");
        form->inputFileEdit->setText(lineList());
        form->runNameEdit->setText("batch");
        form->dopplerMassEdit->setText("40");
        form->dopplerTempEdit->setText("300");
        // A click, not a change of the checked state, so that slots connected to the button's
        // click run as well.
        form->kelvinButton->click();
        form->temperatureEdit1->setText(temperature1);
    }

    // Starts "Fit All Spectra in File..." on the series; hold, when given,
    // replaces the batch before it starts.
    BatchWindow *startBatch(MainWindow &window, const std::function<void(BatchWindow *)> &hold = {})
    {
        // Stands in for the file dialog and gives the series whatever title or folder is asked
        // for.
        window.chooseSpectraFile = [this](QWidget *, const QString &, const QString &) { return seriesFile; };
        QMetaObject::Connection seam;
        // The connection must be made before the action is triggered, because the window is opened
        // during the trigger and hold has to act before the batch starts.
        if (hold)
            seam = connect(&window, &MainWindow::batchWindowOpened, this, hold);
        QAction *action = menuAction(window, "Fit", "Fit All Spectra in File...");
        if (!action)
            return nullptr;
        action->trigger();
        // Keeps hold from acting on batch windows opened later. Without a hold the connection is
        // empty and this does nothing.
        disconnect(seam);
        // Null when no batch window was opened, which the callers check before using it.
        return window.batchWindow();
    }

    // Waits with the event loop running, because the batch reports to its window through it; a
    // plain sleep would hold up those reports. False means the time ran out with the batch still
    // at work.
    static bool waitUntilIdle(BatchWindow *batch)
    {
        QElapsedTimer waited;
        waited.start();
        while (batch->isRunning() && waited.elapsed() < batchTimeoutMs)
            QTest::qWait(20);
        return !batch->isRunning();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Anything written under a relative name now lands in the temporary directory instead of
        // wherever the test was started.
        QDir::setCurrent(dir.path());
        seriesFile = dir.filePath("series.csv");
        writeSyntheticSeries(seriesFile);
    }

    // Two intensity columns: the spin box steps between them and the
    // overlay follows at once. Column 2 is panel 1's spectrum and column 3
    // panel 2's, each through a gain and a dark level, so that the scaling
    // onto its own panel gives that panel's spectrum back.
    void spinBoxStepsThroughTheSpectraOfAFile()
    {
        // Declared before the window and so destroyed after it: boxes that open while the window
        // goes away are still answered.
        BoxAnswerer boxes;
        MainWindow window;
        window.show();
        fillForm(window.settingsForm(), "745", "765", "5000");
        // The second temperature gives panel 2 a spectrum of a different shape from panel 1's,
        // which the checks on matching need.
        window.settingsForm()->temperatureEdit2->setText("11000");
        window.settingsForm()->runButton->click();
        Graph *first = window.calculationPanel(1)->dataGraph()->graph;
        Graph *second = window.calculationPanel(2)->dataGraph()->graph;
        QVERIFY(first->pointCount() > 10);
        // The file has a single wavelength column for both intensities, so the two panels must
        // share their x values.
        QCOMPARE(first->xData(), second->xData());

        const QString fileName = dir.filePath("two.csv");
        std::vector<double> column2;
        std::vector<double> column3;
        {
            // The inner block closes the file at its end, so the whole text is on disk before the
            // window opens it.
            QFile file(fileName);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray text = "# wavelength,a,b\n";
            for (std::size_t i = 0; i < first->xData().size(); ++i) {
                // Seventeen digits bring a double back exactly. The expected values are taken from
                // the text too, so the columns can later be compared for equality without a
                // tolerance. A panel value of 2e13 becomes 2e13 * 1e-12 + 300 = 320.
                column2.push_back(QByteArray::number(first->yData()[i] * 1e-12 + 300, 'g', 17).toDouble());
                column3.push_back(QByteArray::number(second->yData()[i] * 3e-12 + 50, 'g', 17).toDouble());
                text += QByteArray::number(first->xData()[i], 'g', 17) + ',' + QByteArray::number(column2.back(), 'g', 17)
                        + ',' + QByteArray::number(column3.back(), 'g', 17) + '\n';
            }
            file.write(text);
        }
        GraphTools *tools = window.graphTools();
        tools->setFileChoosers([&](QWidget *, const QString &, const QString &) { return fileName; }, {});
        tools->openMeasuredAct->trigger();

        QVERIFY(tools->spectrumBar->isVisibleTo(&window));
        QSpinBox *spin = tools->spectrumSpin;
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 2);
        // The box counts spectra from 1 but shows file columns: value 1 is column 2, because
        // column 1 is the wavelength.
        QCOMPARE(spin->text(), QString("Column 2 (1 of 2)"));
        QCOMPARE(tools->measuredSpectrum()->y, column2);
        // Read from panel 2 on purpose: both panels carry the same chosen column, not each its
        // own.
        QCOMPARE(second->extraCurves().at(0).label, QString("Measured (two.csv, 2)"));
        // Takes the largest distance between overlay and panel, point by point. Equal indices mean
        // equal wavelengths, since the file was written from the panels' own x values. The
        // tolerance follows the height of the plot: at yMax 2e13 the worst point may be off by
        // 2e4.
        const auto matchesOwnSpectrum = [](const Graph *graph) {
            const PlotCurve &overlay = graph->extraCurves().at(0);
            double worst = 0;
            for (std::size_t i = 0; i < overlay.y.size(); ++i)
                worst = std::max(worst, std::abs(overlay.y[i] - graph->yData()[i]));
            return worst <= 1e-9 * graph->yMax;
        };
        QVERIFY(matchesOwnSpectrum(first));
        // A gain and an offset cannot turn the spectrum of one temperature into that of another,
        // so column 2 must miss on panel 2. This also shows that the tolerance is tight enough to
        // tell them apart.
        QVERIFY(!matchesOwnSpectrum(second));

        // A step up as the user takes it: the other column, on every panel.
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 2);
        QCOMPARE(spin->text(), QString("Column 3 (2 of 2)"));
        QCOMPARE(tools->measuredSpectrum()->y, column3);
        QCOMPARE(first->extraCurves().at(0).label, QString("Measured (two.csv, 3)"));
        QVERIFY(matchesOwnSpectrum(second));
        QVERIFY(!matchesOwnSpectrum(first));

        // A label typed into the box is taken as one.
        spin->findChild<QLineEdit *>()->selectAll();
        // The 2 names column 2, which is value 1. Read as a plain value it would leave the box at
        // 2, where it stood before.
        QTest::keyClicks(spin, "2");
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(spin->value(), 1);
        QVERIFY(matchesOwnSpectrum(first));

        // A file of one spectrum needs no box; closing the file hides it.
        const QString single = dir.filePath("one.csv");
        QFile file(single);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("750,1\n751,2\n752,3\n");
        // Closed by hand because the file object lives on to the end of the test, and the text
        // must be on disk before it is opened below.
        file.close();
        tools->setFileChoosers([&](QWidget *, const QString &, const QString &) { return single; }, {});
        tools->openMeasuredAct->trigger();
        QVERIFY(!tools->spectrumBar->isVisibleTo(&window));
        QCOMPARE(first->extraCurves().at(0).label, QString("Measured (one.csv)"));
        // The file with two spectra is opened again so that the bar is showing before the close;
        // otherwise its absence afterwards would prove nothing.
        tools->setFileChoosers([&](QWidget *, const QString &, const QString &) { return fileName; }, {});
        tools->openMeasuredAct->trigger();
        QVERIFY(tools->spectrumBar->isVisibleTo(&window));
        tools->closeMeasuredAct->trigger();
        QVERIFY(!tools->spectrumBar->isVisibleTo(&window));
        QVERIFY(first->extraCurves().empty());
    }

    // Three spectra of the exact model at known temperatures, fitted with
    // the fit dialog's settings: rows in the file's order, each near its
    // truth, in the table, the plot and the exported CSV.
    void fitAllSpectraFitsEverySpectrumInOrder()
    {
        BoxAnswerer boxes;
        MainWindow window;
        window.show();
        fillForm(window.settingsForm(), "735", "860", "8000");
        BatchWindow *batch = startBatch(window);
        QVERIFY(batch);
        QVERIFY(batch->isVisible());
        // The running state is checked before the wait, since these buttons change over once the
        // batch is done.
        QVERIFY(batch->isRunning());
        QVERIFY(batch->cancelButton->isEnabled());
        QVERIFY(!batch->exportTableButton->isEnabled());
        QCOMPARE(batch->progressBar->maximum(), 3);
        QCOMPARE(batch->parent(), &window);
        QVERIFY(batch->windowFlags() & Qt::Tool);
        QVERIFY(waitUntilIdle(batch));
        QCOMPARE(batch->progressBar->value(), 3);
        QVERIFY(!batch->cancelButton->isEnabled());
        QVERIFY2(batch->statusLabel->text().startsWith("3 of 3 spectra fitted, 3 converged, 0 failed"),
                 qPrintable(batch->statusLabel->text()));

        QTableWidget *table = batch->table;
        QCOMPARE(table->rowCount(), 3);
        // The column is looked up by its heading, so the test does not depend on where the
        // parameter stands in the table. It stays -1 when there is no such heading.
        int temperatureColumn = -1;
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->horizontalHeaderItem(c)->text() == "temperature [K]")
                temperatureColumn = c;
        QVERIFY(temperatureColumn >= 0);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(table->item(r, 0)->text(), QString("series.csv"));
            // The table shows the file's column number: row 0 is column 2.
            QCOMPARE(table->item(r, 1)->text(), QString::number(r + 2));
            QCOMPARE(table->item(r, 2)->text(), QString("yes"));
            QCOMPARE(table->horizontalHeaderItem(4)->text(), QString("Adequate"));
            QCOMPARE(table->item(r, 4)->text(), QString("yes"));
            // One separator, so two parts, when the refits over the line data are off; with them
            // there are three.
            const QStringList valueAndError = table->item(r, temperatureColumn)->text().split(" ± ");
            QCOMPARE(valueAndError.size(), 2);
            const double value = valueAndError[0].toDouble();
            // Three percent of the true value: 210 K at 7000 and 330 K at 11000. The true
            // temperatures lie 2000 apart, so rows in the wrong order would fail.
            QVERIFY2(std::abs(value - trueTemperatures[r]) < 0.03 * trueTemperatures[r],
                     qPrintable(table->item(r, temperatureColumn)->text()));
        }

        // The plot: temperature ± error against the column number.
        QCOMPARE(batch->parameterBox->currentText(), QString("temperature"));
        const std::vector<PlotCurve> &curves = batch->graph->extraCurves();
        QCOMPARE(curves.size(), std::size_t(1));
        QCOMPARE(curves[0].x, (std::vector<double>{2, 3, 4}));
        for (std::size_t i = 0; i < 3; ++i) {
            QVERIFY(std::abs(curves[0].y[i] - trueTemperatures[i]) < 0.03 * trueTemperatures[i]);
            QVERIFY(curves[0].yError[i] > 0 && curves[0].yError[i] < 0.03 * trueTemperatures[i]);
        }
        QCOMPARE(batch->graph->axisLayout().xTitle, QString("Column"));
        QCOMPARE(batch->graph->axisLayout().yTitle, QString("temperature [K]"));
        // Column numbers are counted: every tick and label a whole number,
        // at both common screen widths.
        for (const int width : {1500, 420}) {
            batch->graph->resize(width, batch->graph->height());
            // Taken after the resize, since ticks and labels depend on the width.
            const AxisLayout axes = batch->graph->axisLayout();
            QVERIFY(!axes.xTicks.empty() && !axes.xLabels.empty());
            for (double tick : axes.xTicks)
                QCOMPARE(tick, std::round(tick));
            for (const AxisLabel &label : axes.xLabels) {
                bool isNumber = false;
                const double value = label.text.toDouble(&isNumber);
                // Both conditions are needed: "3.0" is a whole number in value but is refused for
                // its point.
                QVERIFY2(isNumber && value == std::round(value) && !label.text.contains('.'), qPrintable(label.text));
            }
        }
        const int scaleIndex = batch->parameterBox->findText("scale");
        // findText gives -1 for an entry that is missing; 0 would be the first entry.
        QVERIFY(scaleIndex > 0);
        batch->parameterBox->setCurrentIndex(scaleIndex);
        QCOMPARE(batch->graph->axisLayout().yTitle, QString("scale"));
        QCOMPARE(batch->graph->extraCurves()[0].x, (std::vector<double>{2, 3, 4}));
        // The temperatures are well above 1000, so a smaller value shows that the plot really
        // changed to the other parameter.
        QVERIFY(batch->graph->extraCurves()[0].y[0] < 1000);

        // The exported table: one line per spectrum in order, the
        // temperatures near their truth.
        const QString csv = dir.filePath("exported_batch.csv");
        // Answers only when the suggested name is built from the series' name. Otherwise it
        // returns an empty name, as a cancelled dialog would, and opening the file below fails.
        batch->chooseTableName = [&](QWidget *, const QString &, const QString &suggested) {
            return suggested.endsWith("series_batch.csv") ? csv : QString();
        };
        QVERIFY(batch->exportTableButton->isEnabled());
        QTest::mouseClick(batch->exportTableButton, Qt::LeftButton);
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = written.readAll().split('\n');
        QCOMPARE(lines.size(), 5); // header, three rows, the last newline
        const QStringList header = fields(lines[0]);
        QCOMPARE(header.mid(0, 6), QStringList({"file", "spectrum", "converged", "reduced_chi2", "temperature",
                                                 "temperature_error"}));
        for (int r = 0; r < 3; ++r) {
            const QStringList row = fields(lines[r + 1]);
            // The exported file carries the full path, where the table on screen shows the bare
            // file name.
            QCOMPARE(row[0], seriesFile);
            QCOMPARE(row[1], QString::number(r + 2));
            QCOMPARE(row[2], QString("true"));
            QVERIFY(std::abs(row[4].toDouble() - trueTemperatures[r]) < 0.03 * trueTemperatures[r]);
            QVERIFY(row[5].toDouble() > 0);
        }
        QVERIFY(batch->statusLabel->text().contains(csv));
        // A name typed without an ending gets the table's.
        batch->chooseTableName = [&](QWidget *, const QString &, const QString &) { return dir.filePath("batch24"); };
        QTest::mouseClick(batch->exportTableButton, Qt::LeftButton);
        // Both names are checked, so a table written under the bare name, alone or in addition, is
        // noticed.
        QVERIFY(QFile::exists(dir.filePath("batch24.csv")));
        QVERIFY(!QFile::exists(dir.filePath("batch24")));

        // A window of the main window: on a laptop screen, in the Window
        // menu, and Escape closes it.
        QVERIFY(QTest::qWaitForWindowExposed(batch));
        const QRect screen = batch->screen()->availableGeometry();
        QVERIFY2(batch->frameGeometry().width() <= screen.width() && batch->frameGeometry().height() <= screen.height(),
                 qPrintable(QString("%1 x %2").arg(batch->frameGeometry().width()).arg(batch->frameGeometry().height())));
        QCOMPARE(batch->windowTitle(), QString("Fit All Spectra: series.csv"));
        QMenu *windowMenu = nullptr;
        for (QAction *top : window.menuBar()->actions())
            if (top->text().remove(QLatin1Char('&')) == "Window")
                windowMenu = top->menu();
        QVERIFY(windowMenu);
        // Sent by hand instead of opening the menu, so that entries filled in at that moment are
        // present.
        emit windowMenu->aboutToShow();
        QStringList entries;
        for (QAction *action : windowMenu->actions())
            entries << action->text();
        QVERIFY2(entries.contains(batch->windowTitle()), qPrintable(entries.join(", ")));

        // Turns null when the window is deleted, so the last check asks for more than a hidden
        // window. It is repeated for a while because the deletion may come later, from the event
        // loop.
        QPointer<BatchWindow> guard(batch);
        batch->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(batch));
        QTest::keyClick(batch, Qt::Key_Escape);
        QTRY_VERIFY(!guard);
    }

    // The frames at the end of this kinetic series hold only zeros: each is
    // "no signal", not converged, and left off the plot.
    void emptyFramesAreNotPlotted()
    {
        const QString sif = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/camera-files/Andor_kinetic.sif");
        // The recording lies outside this source tree, so a checkout without it skips the test
        // instead of failing.
        if (!QFile::exists(sif))
            QSKIP("the shared camera files are not here");
        BoxAnswerer boxes;
        MainWindow window;
        window.show();
        fillForm(window.settingsForm(), "452", "521", "8000");
        window.chooseSpectraFile = [&](QWidget *, const QString &, const QString &) { return sif; };
        menuAction(window, "Fit", "Fit All Spectra in File...")->trigger();
        BatchWindow *batch = window.batchWindow();
        QVERIFY(batch);
        QVERIFY(waitUntilIdle(batch));
        QCOMPARE(batch->rows().size(), std::size_t(100));
        // Frames 78 to 100, both included, are 100 - 78 + 1 = 23.
        QVERIFY2(batch->statusLabel->text().contains("23 failed"), qPrintable(batch->statusLabel->text()));
        for (std::size_t frame = 78; frame <= 100; ++frame) {
            // Frames count from 1 and rows from 0: frame 78 is row 77.
            const BatchFit::Row &row = batch->rows()[frame - 1];
            QVERIFY(!row.converged);
            QVERIFY2(row.message.contains("no signal"), qPrintable(row.message));
            QCOMPARE(batch->table->item(int(frame - 1), 2)->text(), QString("no"));
        }
        const std::vector<PlotCurve> &curves = batch->graph->extraCurves();
        QCOMPARE(curves.size(), std::size_t(1));
        QVERIFY(!curves[0].x.empty());
        // The points are plotted against the frame number, so no x above 77 means that none of the
        // empty frames is there.
        QVERIFY(*std::max_element(curves[0].x.begin(), curves[0].x.end()) <= 77);
    }

    // With refits over the line data, the table and the error bars carry
    // their spread beside the noise's error, as the exported table does.
    void lineDataErrorStandsBesideTheNoise()
    {
        BoxAnswerer boxes;
        MainWindow window;
        window.show();
        fillForm(window.settingsForm(), "735", "860", "8000");
        // Opened only to change its settings, which the batch then fits with.
        menuAction(window, "Fit", "Fit Measured Spectrum...")->trigger();
        FitDialog *dialog = window.fitDialog();
        QVERIFY(dialog);
        dialog->lineDataRunsSpin->setValue(4);
        dialog->defaultLineUncertaintyEdit->setText("30%");
        // Hidden and not closed, so that the settings stay and the dialog does not cover the batch
        // window.
        dialog->hide();
        BatchWindow *batch = startBatch(window);
        QVERIFY(batch);
        QVERIFY(waitUntilIdle(batch));
        QTableWidget *table = batch->table;
        int temperatureColumn = -1;
        // Only the start is compared, because the heading goes on with a mention of the line data
        // here.
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->horizontalHeaderItem(c)->text().startsWith("temperature [K]"))
                temperatureColumn = c;
        QVERIFY(temperatureColumn >= 0);
        QVERIFY(table->horizontalHeaderItem(temperatureColumn)->text().contains("line data"));

        const QList<QByteArray> lines = batch->tableText().split('\n');
        const QStringList header = fields(lines[0]);
        const int lineDataColumn = int(header.indexOf("temperature_error_line_data"));
        // indexOf compares whole entries, so this does not stop at the longer name looked up just
        // above.
        const int noiseColumn = int(header.indexOf("temperature_error"));
        QVERIFY(lineDataColumn > 0 && noiseColumn > 0);
        const std::vector<PlotCurve> &curves = batch->graph->extraCurves();
        QCOMPARE(curves.size(), std::size_t(1));
        for (int r = 0; r < table->rowCount(); ++r) {
            const QStringList parts = table->item(r, temperatureColumn)->text().split(" ± ");
            // Value, error from the noise and error from the line data, in that order.
            QCOMPARE(parts.size(), 3);
            const QStringList row = fields(lines[r + 1]);
            const double noise = row[noiseColumn].toDouble();
            const double lineData = row[lineDataColumn].toDouble();
            QVERIFY(lineData > 0);
            // One percent leaves room for the rounding of the numbers shown in the table; the
            // exported text has more digits.
            QVERIFY(std::abs(parts[1].toDouble() - noise) <= 1e-2 * noise);
            QVERIFY(std::abs(parts[2].toDouble() - lineData) <= 1e-2 * lineData);
            // The bar spans both, added in quadrature.
            QVERIFY(std::abs(curves[0].yError[std::size_t(r)] - std::sqrt(noise * noise + lineData * lineData))
                    <= 1e-6 * lineData);
        }
    }

    // Export Plot asks for a picture and writes the plot of the parameter
    // shown; it does not ask for the table.
    void exportPlotWritesThePlot()
    {
        // Held by pointer, unlike in the other tests, so that it can be removed halfway through.
        auto boxes = std::make_unique<BoxAnswerer>();
        MainWindow window;
        window.show();
        fillForm(window.settingsForm(), "735", "860", "8000");
        BatchWindow *batch = startBatch(window);
        QVERIFY(batch);
        QVERIFY(waitUntilIdle(batch));
        // Left in place, its timer could close the export dialog before the test has filled it in.
        boxes.reset(); // the export dialog is answered below
        bool tableAsked = false;
        batch->chooseTableName = [&](QWidget *, const QString &, const QString &) {
            tableAsked = true;
            return QString();
        };
        const QString base = dir.filePath("batch-plot");
        QString title;
        QTimer poll;
        // Runs inside the dialog's own event loop, while the click below may still be waiting for
        // the dialog to close.
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Stopped first, so that the dialog is handled once even if the Save click lets
            // further events through.
            poll.stop();
            title = modal->windowTitle();
            auto *dialog = qobject_cast<ExportDialog *>(modal);
            // A dialog of another kind is closed so that the test does not hang; its title,
            // already noted, then fails the comparison below.
            if (!dialog) {
                modal->close();
                return;
            }
            dialog->formatBox->setCurrentIndex(dialog->formatBox->findData(int(GraphExport::Format::Png)));
            // Given without an ending, so the picture must be found under the name that withSuffix
            // makes of it.
            dialog->fileEdit->setText(base);
            dialog->widthBox->setValue(640);
            dialog->heightBox->setValue(400);
            dialog->buttons->button(QDialogButtonBox::Save)->click();
        });
        poll.start(10);
        QTest::mouseClick(batch->exportPlotButton, Qt::LeftButton);
        // Either outcome ends the wait, so that a wrongly asked table name fails at once in the
        // next line and not by running out of time.
        QTRY_VERIFY(!title.isEmpty() || tableAsked);
        QVERIFY(!tableAsked);
        QCOMPARE(title, QString("Export Batch Plot"));
        const QString fileName = GraphExport::withSuffix(base, GraphExport::Format::Png);
        QImage image;
        QVERIFY2(image.load(fileName, "PNG"), qPrintable(fileName));
        QCOMPARE(image.size(), QSize(640, 400));
        // Every error bar, caps a pen wide included, stays inside the frame
        // at the exported size as in the window.
        const PlotCurve &points = batch->graph->extraCurves().at(0);
        // The list is built before the first resize, so its second entry is still the size the
        // graph had in the window.
        for (const QSize size : {QSize(640, 400), batch->graph->size()}) {
            batch->graph->resize(size);
            const QRectF area = batch->graph->plotArea();
            for (std::size_t i = 0; i < points.x.size(); ++i) {
                // Pixel rows count downwards, so the upper end of a bar has the smaller y. With
                // the frame's top at 20 it must lie at 21.5 or more, which leaves room for the
                // pen.
                const double top = batch->graph->dataToPixel(points.x[i], points.y[i] + points.yError[i]).y();
                const double bottom = batch->graph->dataToPixel(points.x[i], points.y[i] - points.yError[i]).y();
                QVERIFY2(top >= area.top() + 1.5 && bottom <= area.bottom() - 1.5,
                         qPrintable(QStringLiteral("bar %1: %2 to %3 in %4 to %5")
                                        .arg(i).arg(top).arg(bottom).arg(area.top()).arg(area.bottom())));
            }
        }
        QVERIFY2(batch->statusLabel->text().contains(QFileInfo(fileName).fileName()), qPrintable(batch->statusLabel->text()));
    }

    // Cancel stops the batch: the fits after it do not run, the window
    // says so and keeps what was done. The batch is held after its first
    // spectrum until the cancel arrives.
    void cancelStopsTheBatch()
    {
        BoxAnswerer boxes;
        MainWindow window;
        window.show();
        fillForm(window.settingsForm(), "735", "860", "8000");
        // Both are atomic because they are written where the batch runs and read by the test,
        // which must stay free to click Cancel meanwhile.
        std::atomic<bool> sawCancel{false};
        std::atomic<int> fitsEnded{0};
        BatchWindow *batch = startBatch(window, [&](BatchWindow *opened) {
            opened->job()->runBatch = [&](const BatchFit::Input &input) {
                BatchFit::Input held = input;
                // With one thread no second fit can be under way while the first is held, so the
                // counts below are exact.
                held.threads = 1;
                // Keeps a copy of the window's own callback and calls it from the new one, so that
                // progress still reaches the window.
                held.onItemDone = [&, report = input.onItemDone](std::size_t index, const Fit::Result *result) {
                    // Reported before the wait: the test clicks Cancel only after the progress bar
                    // shows 1, and holding back the report would leave both sides waiting.
                    report(index, result);
                    // Reached only if the batch went on in spite of the cancel. Such fits are
                    // counted but not held, so the test fails on the count without further waits.
                    if (++fitsEnded > 1)
                        return;
                    QElapsedTimer waited;
                    waited.start();
                    // Bounded at 20 seconds, so the batch ends even if no cancel comes; sawCancel
                    // then stays false and the test fails.
                    while (!input.cancel->load() && waited.elapsed() < 20000)
                        QThread::msleep(5);
                    sawCancel = input.cancel->load();
                };
                return BatchFit::run(held);
            };
        });
        QVERIFY(batch);
        QTRY_COMPARE_WITH_TIMEOUT(batch->progressBar->value(), 1, batchTimeoutMs);
        QVERIFY(batch->isRunning());
        QTest::mouseClick(batch->cancelButton, Qt::LeftButton);
        // Checked before the event loop runs again: the button goes dead with the click, not when
        // the batch has stopped.
        QVERIFY(!batch->cancelButton->isEnabled());
        QVERIFY(waitUntilIdle(batch));
        QVERIFY(sawCancel);
        QCOMPARE(fitsEnded.load(), 1);
        QCOMPARE(batch->table->rowCount(), 1);
        // The row that is kept is the first spectrum, file column 2.
        QCOMPARE(batch->table->item(0, 1)->text(), QString("2"));
        QVERIFY2(batch->statusLabel->text().startsWith("Cancelled: 1 of 3 spectra fitted"),
                 qPrintable(batch->statusLabel->text()));
        // A cancelled batch can still be exported, with the rows it has.
        QVERIFY(batch->exportTableButton->isEnabled());
    }

    // What cannot be fitted is named before anything starts.
    void problemsAreNamedBeforeTheBatch()
    {
        BoxAnswerer boxes;
        MainWindow window;
        fillForm(window.settingsForm(), "735", "860", "8000");
        // The name is never created in the directory, so opening it must fail.
        const QString missing = dir.filePath("missing.spe");
        window.chooseSpectraFile = [&](QWidget *, const QString &, const QString &) { return missing; };
        menuAction(window, "Fit", "Fit All Spectra in File...")->trigger();
        // The box closes before the trigger returns, so its text is already noted here.
        QVERIFY2(boxes.lastText.contains("missing.spe"), qPrintable(boxes.lastText));
        QVERIFY(!window.batchWindow());

        window.settingsForm()->inputFileEdit->clear();
        // A good file this time, so that the missing line list is the only thing wrong.
        window.chooseSpectraFile = [&](QWidget *, const QString &, const QString &) { return seriesFile; };
        menuAction(window, "Fit", "Fit All Spectra in File...")->trigger();
        // The text left over from the first box does not contain these words, so this passes only
        // if a second box appeared.
        QVERIFY2(boxes.lastText.contains("No line list"), qPrintable(boxes.lastText));
        QVERIFY(!window.batchWindow());
    }
};

// Supplies main with a QApplication, which the widgets need, and runs the slots of the class.
QTEST_MAIN(BatchWindowTest)
#include "test_batch_window.moc"
