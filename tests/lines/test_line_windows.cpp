/*
 * Drives the line identification window and the Boltzmann plot window as a user would, through
 * form fields, menu actions, buttons, keys and the mouse, and reads back tables, labels, titles
 * and an exported file. The argon list supplies the candidate lines and the measured example the
 * peaks; identifying joins them into an analysis, from which the plot fits a temperature. The
 * order matters: the menu action brings up the identification window, its button makes the
 * analysis, and only then is the plot opened. Each test builds its own main window and temporary
 * directory, so none depends on another.
 */
#include "BoltzmannPlotWidget.h"
#include "BoltzmannWindow.h"
#include "CalculationPanel.h"
#include "FitDialog.h"
#include "DataGraph.h"
#include "Graph.h"
#include "GraphTools.h"
#include "InputPanel.h"
#include "LinesWindow.h"
#include "MainWindow.h"
#include "ModalCloser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cmath>

// The two windows driven through the main window's menu on the bundled
// measured example, on a laptop-sized screen.
namespace {

const QString examples = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/");

// Menu titles are compared without their mnemonic ampersand, but action texts exactly, dots
// included. The result is null if nothing matches, and most callers trigger it unchecked, so a
// renamed action crashes the test.
QAction *fitMenuAction(QMainWindow &window, const QString &text)
{
    for (QAction *menu : window.menuBar()->actions())
        if (QString(menu->text()).remove(QLatin1Char('&')) == QLatin1String("Fit"))
            for (QAction *action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

bool fitsScreen(const QWidget *widget)
{
    // The frame with its title bar has to fit into the screen area left free by panels and docks.
    return widget->screen()->availableGeometry().contains(widget->frameGeometry());
}

// The form set for the bundled argon example, a run of panel 1, the
// measured example drawn over it and its lines identified.
LinesWindow *identifyExample(MainWindow &window, const QString &runName)
{
    InputPanel *form = window.settingsForm();
    form->wavenumberEdit->setText("1");
    form->dopplerTempEdit->setText("300");
    form->lorentzianEdit->setText("0.01");
    form->gaussianEdit->setText("0.1");
    form->beginningEdit->setText("700");
    form->endingEdit->setText("860");
    form->pixelWidthEdit->setText("0.05");
    form->squareWidthEdit->setText("0");
    form->scaleFactorEdit->setText("1");
    form->dopplerMassEdit->setText("40");
    form->inputFileEdit->setText(examples + "argon-I.csv");
    form->runNameEdit->setText(runName);
    form->temperatureEdit1->setText("8000");
    form->runButton->click();
    // Stands in for the file dialogs, which would wait for a user; it ignores its arguments and
    // names the example each time.
    const auto choose = [](QWidget *, const QString &, const QString &) { return examples + "argon-I-measured.csv"; };
    window.graphTools()->setFileChoosers(choose, choose);
    window.graphTools()->openMeasuredSpectrum();
    fitMenuAction(window, "Identify Lines...")->trigger();
    LinesWindow *lines = window.linesWindow();
    if (lines)
        lines->identifyButton->click();
    // Null stands for a missing window as well as for an identification without a result, so
    // callers need one check. QVERIFY cannot be used here, since it returns without a value.
    return lines && lines->analysis() ? lines : nullptr;
}

// Looks at the marks, not at the labels that find room in the current view. False therefore means
// that no panel has a mark left.
bool anyLabel(const LinesWindow &lines)
{
    const std::vector<PeakLabels *> all = lines.labels();
    return std::any_of(all.begin(), all.end(), [](const PeakLabels *labels) { return !labels->marks().empty(); });
}

} // namespace

class LineWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void identifyLabelAndPlot();
    void namesFromTheFitsSpeciesThroughItsResponse();
    void escapeAndCloseEndBothWindows();
    void labelsLeaveWithTheirSpectrum();
};

// Each window closes with Escape and with its own Close button; closing
// the plot leaves the identification open.
void LineWindowsTest::escapeAndCloseEndBothWindows()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    // Declared before the window, so it is still there while the window is being destroyed.
    ModalCloser closer(ModalCloser::Answers::MessageBoxesOnly);
    MainWindow window;
    LinesWindow *lines = identifyExample(window, directory.filePath("run"));
    QVERIFY(lines);
    QAction *plotAction = fitMenuAction(window, "Boltzmann Plot...");

    // The first round closes with the key, the second with the button. The action is triggered in
    // each, since the plot of the first round is gone by then.
    for (const bool byKey : {true, false}) {
        plotAction->trigger();
        // Becomes null when the window is deleted, which a plain pointer would not show.
        QPointer<BoltzmannWindow> plot = lines->boltzmannWindow();
        QVERIFY(plot && plot->isVisible());
        plot->activateWindow();
        // Activation is asynchronous on many platforms, so the test waits before it sends the key.
        QVERIFY(QTest::qWaitForWindowActive(plot));
        if (byKey)
            QTest::keyClick(plot->lineTable, Qt::Key_Escape);
        else
            plot->closeButton->click();
        // A deferred delete waits for the event loop. Delivering it here empties the QPointer
        // before the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!plot, byKey ? "Escape" : "Close");
        QVERIFY(lines->isVisible());
    }
    // Unlike the plot, this window is only hidden when closed: the same pointer serves both
    // rounds, and the action shows it again.
    for (const bool byKey : {true, false}) {
        fitMenuAction(window, "Identify Lines...")->trigger();
        lines->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(lines));
        if (byKey)
            QTest::keyClick(lines->table, Qt::Key_Escape);
        else
            lines->closeButton->click();
        QVERIFY2(!lines->isVisible(), byKey ? "Escape" : "Close");
    }
}

// Labels name the peaks of one file: closing it, or drawing another,
// takes them off the panels; the same file drawn again keeps them.
void LineWindowsTest::labelsLeaveWithTheirSpectrum()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    ModalCloser closer(ModalCloser::Answers::MessageBoxesOnly);
    MainWindow window;
    LinesWindow *lines = identifyExample(window, directory.filePath("run"));
    QVERIFY(lines);
    QVERIFY(anyLabel(*lines));
    // The chooser still names the same file, so this draws the example a second time.
    window.graphTools()->openMeasuredSpectrum();
    QVERIFY(anyLabel(*lines));
    window.graphTools()->closeMeasuredAct->trigger();
    QVERIFY(!anyLabel(*lines));

    // Labels have to be back before the next step, or their absence at the end would prove
    // nothing.
    lines->identifyButton->click();
    QVERIFY(anyLabel(*lines));
    const QString other = directory.filePath("other.csv");
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Writes 1001 rows from 700.00 to 860.00 in steps of 0.16, with values running from 100 to 106
    // and over again; i = 10 gives "701.60,103".
    for (int i = 0; i <= 1000; ++i)
        file.write(QByteArray::number(700 + 0.16 * i, 'f', 2) + "," + QByteArray::number(100 + i % 7) + "\n");
    // Flushes the rows, which the main window reads through another file object.
    file.close();
    // The name is captured by copy because the window, declared earlier, outlives the local
    // string.
    window.graphTools()->setFileChoosers([other](QWidget *, const QString &, const QString &) { return other; }, {});
    window.graphTools()->openMeasuredSpectrum();
    // Without this, a file that failed to load could pass for one that took the labels away.
    QVERIFY(window.graphTools()->measuredSpectrum());
    QVERIFY(!anyLabel(*lines));
}

void LineWindowsTest::identifyLabelAndPlot()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    ModalCloser closer(ModalCloser::Answers::MessageBoxesOnly);
    MainWindow window;
    InputPanel *form = window.settingsForm();
    form->wavenumberEdit->setText("1");
    form->dopplerTempEdit->setText("300");
    form->lorentzianEdit->setText("0.01");
    form->gaussianEdit->setText("0.1");
    // Starts at 400, not at 700 as in identifyExample(), so the run covers a wider range.
    form->beginningEdit->setText("400");
    form->endingEdit->setText("860");
    form->pixelWidthEdit->setText("0.05");
    form->squareWidthEdit->setText("0");
    form->scaleFactorEdit->setText("1");
    form->dopplerMassEdit->setText("40");
    form->inputFileEdit->setText(examples + "argon-I.csv");
    form->runNameEdit->setText(directory.filePath("run"));
    form->temperatureEdit1->setText("8000");
    form->runButton->click();
    Graph *graph = window.calculationPanel(1)->dataGraph()->graph;
    // The plot may appear some time after the click, so this polls instead of checking once.
    QTRY_VERIFY(graph->isPlotted());
    const auto choose = [](QWidget *, const QString &, const QString &) { return examples + "argon-I-measured.csv"; };
    window.graphTools()->setFileChoosers(choose, choose);
    window.graphTools()->openMeasuredSpectrum();

    QAction *identifyAction = fitMenuAction(window, "Identify Lines...");
    QVERIFY(identifyAction);
    identifyAction->trigger();
    LinesWindow *lines = window.linesWindow();
    QVERIFY(lines && lines->isVisible());
    // File and temperature were not typed into this window: they come from the drawn spectrum and
    // the form.
    QCOMPARE(lines->measuredFileEdit->text(), examples + "argon-I-measured.csv");
    QCOMPARE(lines->temperatureEdit->text(), QStringLiteral("8000"));
    lines->identifyButton->click();
    QVERIFY2(lines->analysis().has_value(), qPrintable(lines->messageLabel->text()));
    QVERIFY(lines->model->rowCount() >= 15);
    QVERIFY(fitsScreen(lines));

    // Filters: one blend in this spectrum, and text in any column.
    lines->statusFilter->setCurrentText("blend");
    QCOMPARE(lines->proxy->rowCount(), 1);
    QVERIFY(lines->proxy->index(0, lines->model->columnCount() - 1).data().toString().contains("772.421"));
    // Back to the first entry, or the blend filter would still hide the line searched for next.
    lines->statusFilter->setCurrentIndex(0);
    lines->filterEdit->setText("811.53");
    QCOMPARE(lines->proxy->rowCount(), 1);

    // Double-clicking the row zooms the panels to the line.
    emit lines->table->doubleClicked(lines->proxy->index(0, 0));
    QVERIFY(graph->xMin < 811.53 && graph->xMax > 811.53 && graph->xMax - graph->xMin < 5);

    // Labels on every panel; in the zoom, the strongest line labelled first.
    QCOMPARE(int(lines->labels().size()), 4);
    PeakLabels *labels = lines->labels().front();
    // Places labels for the current view. Each placed label refers to its peak by an index into
    // marks(), so the two have to be read together.
    std::vector<PeakLabels::Placed> placed = labels->layout();
    QVERIFY(!placed.empty());
    QVERIFY(labels->marks()[std::size_t(placed.front().mark)].label.contains("811.531"));

    // Hovering over the strongest peak shows its row.
    const QPoint over = graph->dataToPixel(labels->marks()[std::size_t(placed.front().mark)].x, 0).toPoint()
                        - QPoint(0, 20);
    QTest::mouseMove(graph, over);
    // Tooltips appear after a delay, so this waits for it.
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains("Ar I 811.531"));
    QVERIFY(QToolTip::text().contains("area"));

    // The whole range: the weakest left out, and no two labels overlapping.
    graph->restoreOriginal();
    // The earlier placements belong to the zoomed view and have to be computed anew.
    placed = labels->layout();
    QVERIFY(!placed.empty());
    QVERIFY(placed.size() < labels->marks().size());
    // Compares each pair once: three labels give 0-1, 0-2 and 1-2.
    for (std::size_t a = 0; a < placed.size(); ++a)
        for (std::size_t b = a + 1; b < placed.size(); ++b)
            QVERIFY(!placed[a].box.intersects(placed[b].box));

    // The plot; leaving a line out refits at once.
    fitMenuAction(window, "Boltzmann Plot...")->trigger();
    BoltzmannWindow *plot = lines->boltzmannWindow();
    QVERIFY(plot && plot->isVisible());
    QVERIFY(fitsScreen(plot));
    // A copy, since unchecking a line below replaces the fit in the window.
    const Lines::BoltzmannFit before = plot->plot().fit;
    QVERIFY(before.valid);
    // Allows 800 K, a tenth of the temperature set, or twice the fit's own error if that is
    // larger: an error of 500 K allows 1000 K.
    QVERIFY2(std::abs(before.temperature - 8000) < std::max(800.0, 2 * before.temperatureError),
             qPrintable(plot->windowTitle()));
    QVERIFY(plot->windowTitle().contains(QStringLiteral("T = %1 \u00b1 %2 K")
                                             .arg(before.temperature, 0, 'f', 0)
                                             .arg(before.temperatureError, 0, 'f', 0)));
    QCOMPARE(plot->lineTable->rowCount(), before.linesUsed);
    // Stays -1 if the line is not in the table, which the check after the loop catches before the
    // row is used.
    int row811 = -1;
    for (int r = 0; r < plot->lineTable->rowCount(); ++r)
        if (plot->lineTable->item(r, 1)->text() == "811.531")
            row811 = r;
    QVERIFY(row811 >= 0);
    // The refit happens within this call, so the next line can read the new fit without waiting.
    plot->lineTable->item(row811, 0)->setCheckState(Qt::Unchecked);
    const Lines::BoltzmannFit after = plot->plot().fit;
    QCOMPARE(after.linesUsed, before.linesUsed - 1);
    // Table rows and fit points share one order, and a line left out keeps its place, so the row
    // also serves as the index of the point.
    QVERIFY(!after.points[std::size_t(row811)].used);
    QVERIFY(after.temperature != before.temperature);
    QVERIFY(plot->plotWidget->title().contains(QString::number(after.temperature, 'f', 0)));

    // The CSV export writes the plot's points with the left-out line marked.
    const QString csv = directory.filePath("plot.csv");
    plot->chooseFileName = [csv](QWidget *, const QString &, const QString &) { return csv; };
    plot->exportCsvButton->click();
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Two lines besides one for each point. The count before the exclusion applies, as the line
    // left out is still written: 10 points would make 12 lines.
    QCOMPARE(text.count("\n"), 2 + before.linesUsed);
    // The mark is the last field of its row, so the line end in the pattern keeps other text from
    // matching.
    QCOMPARE(text.count(",no\n"), 1);
}

// The fit dialog's second species is one more list to name peaks from, and
// its response divides the areas: a flat response of 0.5 doubles each one.
void LineWindowsTest::namesFromTheFitsSpeciesThroughItsResponse()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    QFile response(directory.filePath("half.csv"));
    QVERIFY(response.open(QIODevice::WriteOnly));
    // Two equal points make the response flat from 390 to 870.
    response.write("390,0.5\n870,0.5\n");
    response.close();
    ModalCloser closer(ModalCloser::Answers::MessageBoxesOnly);
    MainWindow window;
    InputPanel *form = window.settingsForm();
    form->wavenumberEdit->setText("1");
    form->dopplerTempEdit->setText("300");
    form->lorentzianEdit->setText("0.01");
    form->gaussianEdit->setText("0.1");
    form->squareWidthEdit->setText("0");
    form->scaleFactorEdit->setText("1");
    form->dopplerMassEdit->setText("40");
    form->inputFileEdit->setText(examples + "argon-I.csv");
    form->temperatureEdit1->setText("8000");

    fitMenuAction(window, "Identify Lines...")->trigger();
    LinesWindow *lines = window.linesWindow();
    // No run and no drawn spectrum here: the file is handed to the window directly.
    lines->setMeasuredFile(examples + "argon-I-measured.csv");
    // isHidden() asks for the label's own state; isVisible() would also be false if only a parent
    // were hidden.
    QVERIFY(lines->fitSourcesLabel->isHidden());
    lines->identifyButton->click();
    QVERIFY2(lines->analysis().has_value(), qPrintable(lines->messageLabel->text()));
    // Copied, because the second identification replaces the analysis.
    const Lines::Analysis plain = *lines->analysis();

    fitMenuAction(window, "Fit Measured Spectrum...")->trigger();
    FitDialog *fit = window.fitDialog();
    QVERIFY(fit);
    fit->addSpecies(examples + "hydrogen-I.csv");
    fit->responseEdit->setText(response.fileName());
    // Hidden, not destroyed: its species and response still have to count in the next
    // identification.
    fit->hide();

    lines->identifyButton->click();
    QVERIFY2(lines->analysis().has_value(), qPrintable(lines->messageLabel->text()));
    QVERIFY(lines->fitSourcesLabel->isVisible());
    QVERIFY(lines->fitSourcesLabel->text().contains("hydrogen-I.csv"));
    const Lines::Analysis corrected = *lines->analysis();
    // Looks among the candidate lines, so hydrogen has to be on offer but need not match a peak.
    QVERIFY(std::any_of(corrected.lines.begin(), corrected.lines.end(),
                        [](const Lines::ListedLine &line) { return line.species == QLatin1String("H I"); }));
    // Equal counts let the loop compare row k with row k, and keep its index in range.
    QCOMPARE(corrected.rows.size(), plain.rows.size());
    // Dividing by 0.5 turns an area of 3 into 6; the tolerance is relative, here 3e-9.
    for (std::size_t k = 0; k < plain.rows.size(); ++k)
        QVERIFY(std::abs(corrected.rows[k].peak.area - 2 * plain.rows[k].peak.area)
                <= 1e-9 * std::abs(plain.rows[k].peak.area));
}

// Widgets need a full QApplication, unlike the tests that run without a GUI.
QTEST_MAIN(LineWindowsTest)
#include "test_line_windows.moc"
