/*
 * Fits one problem to every spectrum of a set and shows the outcome as a table and a plot of one
 * parameter. start() notes the set, the parameter names and whether line data errors are wanted,
 * then passes the work to batch, whose signals bring back progress and the end. batchFinished()
 * fills fitted and position, which run in parallel, before fillTable() rebuilds the table and the
 * parameter chooser and has showParameter() draw. The exports work from the same rows, so
 * setRunning() enables them only when no batch runs and there are rows.
 */
#include "BatchWindow.h"

#include "BatchJob.h"
#include "ExportDialog.h"
#include "Graph.h"
#include "WholeFile.h"
#include "WindowPlacement.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString askTableName(QWidget *parent, const QString &caption, const QString &suggested)
{
    return QFileDialog::getSaveFileName(parent, caption, suggested,
                                        QStringLiteral("Batch tables (*_batch.csv);;CSV (*.csv);;All Files (*)"));
}

// NaN becomes an empty string, so that a value that was not determined leaves a blank cell. At six
// digits 1.2345678 reads 1.23457.
QString number(double value, int digits = 6)
{
    return std::isnan(value) ? QString() : QString::number(value, 'g', digits);
}

// Leaving out ItemIsEditable is what makes the cell read-only. The caller owns the item until
// setItem hands it to the table.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Where each spectrum of a set sits on the plot's x axis: a text column by
// its number, a camera row by its row within the frame (the middle of the
// rows summed), a series of one row per frame by its frame; otherwise by
// its place in the file.
struct Positions
{
    QString title;
    std::vector<double> x;
};

// The first test that holds decides, and the title and the loop must go through the tests in the
// same order or the axis would be misnamed. Rows 10 to 13 of a single frame sit at 11.5. An empty
// set passes as text and gives no positions; front() is then never reached, as all_of calls
// nothing.
Positions positionsOf(const MeasuredSpectrum::SpectrumSet &set)
{
    Positions positions;
    const auto &spectra = set.spectra;
    const bool text = std::all_of(spectra.begin(), spectra.end(), [](const auto &s) { return s.frame == 0; });
    const bool oneFrame = std::all_of(spectra.begin(), spectra.end(),
                                      [&](const auto &s) { return s.frame == spectra.front().frame; });
    const bool oneRowEach = std::all_of(spectra.begin(), spectra.end(), [&](const auto &s) {
        return s.firstRow == spectra.front().firstRow && s.lastRow == spectra.front().lastRow;
    });
    positions.title = text       ? QStringLiteral("Column")
                      : oneFrame ? QStringLiteral("Row")
                      : oneRowEach ? QStringLiteral("Frame")
                                   : QStringLiteral("Spectrum (in file order)");
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        const MeasuredSpectrum::LabelledSpectrum &s = spectra[i];
        bool isNumber = false;
        // A text label that is not a number falls back to its place, so a third column labelled
        // "dark" sits at 3.
        const double column = s.label.toDouble(&isNumber);
        positions.x.push_back(text && isNumber ? column
                              : text           ? double(i + 1)
                              : oneFrame       ? (s.firstRow + s.lastRow) / 2.0
                              : oneRowEach     ? double(s.frame)
                                               : double(i + 1));
    }
    return positions;
}

// Returns null when the row has no such parameter, so callers must test for it. The pointer leads
// into the row and lasts only as long as the row's parameters stay unchanged.
const Fit::ParameterResult *parameterOf(const BatchFit::Row &row, const std::string &name)
{
    for (const Fit::ParameterResult &parameter : row.parameters)
        if (parameter.name == name)
            return &parameter;
    return nullptr;
}

} // namespace

// A noise error of 3 and a line data error of 4 give a bar of 5. Without a line data error the
// noise's error stands alone, rather than NaN taking the whole bar away.
double BatchWindow::errorBar(const Fit::ParameterResult &parameter) const
{
    // Both sources of error are independent: they add in quadrature.
    if (!lineData || std::isnan(parameter.errorLineData))
        return parameter.error;
    return std::hypot(parameter.error, parameter.errorLineData);
}

BatchWindow::BatchWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool), chooseTableName(askTableName), batch(new BatchJob(this))
{
    // Closing deletes the window and, as its child, the job, which cancels a running batch and
    // waits for it.
    setAttribute(Qt::WA_DeleteOnClose);
    WindowPlacement::makeListed(this);
    setWindowTitle(QStringLiteral("Fit All Spectra"));

    table = new QTableWidget;
    table->setFocusPolicy(Qt::NoFocus);
    table->verticalHeader()->setVisible(false);
    auto *splitter = new QSplitter;
    splitter->addWidget(createPlot());
    splitter->addWidget(table);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    statusLabel = new QLabel(QStringLiteral("Not started"));
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progressBar = new QProgressBar;
    progressBar->setFormat(QStringLiteral("%v / %m"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    exportTableButton = new QPushButton(QStringLiteral("Export Table..."));
    exportPlotButton = new QPushButton(QStringLiteral("Export Plot..."));
    auto *closeButton = new QPushButton(QStringLiteral("Close"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(progressBar, 1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(exportTableButton);
    buttons->addWidget(exportPlotButton);
    buttons->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusLabel);
    layout->addLayout(buttons);

    connect(cancelButton, &QPushButton::clicked, this, &BatchWindow::cancel);
    connect(exportTableButton, &QPushButton::clicked, this, &BatchWindow::exportTable);
    connect(exportPlotButton, &QPushButton::clicked, this, &BatchWindow::exportPlot);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(batch, &BatchJob::progressed, this, &BatchWindow::showProgress);
    connect(batch, &BatchJob::finished, this, &BatchWindow::batchFinished);
    connect(batch, &BatchJob::failed, this, &BatchWindow::batchFailed);
    // Must follow the creation of the buttons and createPlot(), since it sets the state of the
    // buttons and of parameterBox.
    setRunning(false);
    resize(WindowPlacement::fittedSize(this, QSize(1300, 700)));
}

QWidget *BatchWindow::createPlot()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *chooser = new QHBoxLayout;
    chooser->addWidget(new QLabel(QStringLiteral("Parameter")));
    parameterBox = new QComboBox;
    chooser->addWidget(parameterBox);
    chooser->addStretch();
    layout->addLayout(chooser);
    graph = new Graph(box);
    graph->setDetailedAxes(true);
    graph->setMinimumSize(360, 240);
    layout->addWidget(graph, 1);
    // Connected after graph exists, because showParameter() draws on it. The signal also fires
    // when code changes the box, which is why fillTable() blocks it.
    connect(parameterBox, &QComboBox::currentIndexChanged, this, &BatchWindow::showParameter);
    return box;
}

QString BatchWindow::fileLabel() const
{
    return set ? QFileInfo(set->fileName).fileName() : QString();
}

// A call during a run is ignored, so set and names keep matching the rows that the running batch
// will deliver. The set must not be null, as it is dereferenced below.
void BatchWindow::start(Fit::Problem problem, std::shared_ptr<const MeasuredSpectrum::SpectrumSet> spectra)
{
    if (batch->isRunning())
        return;
    set = std::move(spectra);
    names.clear();
    // The names and lineData are taken from the problem here, before it is moved into the batch.
    for (const Fit::Parameter &parameter : problem.parameters)
        names.push_back(parameter.name);
    lineData = problem.lineDataRuns > 0;
    // Emptied before the table is filled, so that the last run's rows do not stand under the new
    // headers while the batch runs.
    fitted.clear();
    fillTable();
    setWindowTitle(QStringLiteral("Fit All Spectra: ") + fileLabel());
    const int total = int(set->spectra.size());
    progressBar->setRange(0, total);
    progressBar->setValue(0);
    // No more threads are named than there are spectra: 3 spectra with 8 threads to be had read as
    // 3. An empty set still reads as 1.
    setStatus(QStringLiteral("Fitting %1 spectra of %2 on %3 threads...")
                  .arg(total)
                  .arg(fileLabel())
                  .arg(std::min(BatchFit::threadCount(), std::max(total, 1))),
              false);
    batch->start(std::move(problem), set);
    setRunning(true);
}

bool BatchWindow::isRunning() const
{
    return batch->isRunning();
}

// Only asks the batch to stop. The window stays in its running state until batchFinished() or
// batchFailed() is called, and the button stays off so that the request is made once; the next
// start() enables it again.
void BatchWindow::cancel()
{
    if (!batch->isRunning())
        return;
    batch->cancel();
    cancelButton->setEnabled(false);
    setStatus(QStringLiteral("Cancelling..."), false);
}

void BatchWindow::showProgress(int done, int total)
{
    progressBar->setRange(0, total);
    progressBar->setValue(done);
}

void BatchWindow::batchFinished(const BatchFit::Output &output)
{
    // Copied because output belongs to the job, and before setRunning(false), which looks at
    // fitted to decide whether the exports are enabled.
    fitted = output.rows;
    setRunning(false);
    const Positions positions = positionsOf(*set);
    positionTitle = positions.title;
    // A row's item is found by its label: a cancelled run leaves gaps.
    QHash<QString, std::size_t> itemOf;
    for (std::size_t i = 0; i < set->spectra.size(); ++i)
        itemOf.insert(set->spectra[i].label, i);
    // Gets one entry per row, in the order of fitted. It must be complete before fillTable(),
    // which ends in showParameter() reading position by row.
    position.clear();
    int failed = 0;
    for (const BatchFit::Row &row : fitted) {
        const std::size_t item = itemOf.value(row.spectrum);
        position.push_back(item < positions.x.size() ? positions.x[item] : std::nan(""));
        failed += row.converged ? 0 : 1;
    }
    // Progress is posted only now and then, so the bar is set here to the number of rows that came
    // back.
    progressBar->setValue(int(fitted.size()));
    fillTable();

    // With 8 rows for 10 spectra and 3 of them not converged, this reads 8 of 10 fitted, 5
    // converged, 3 failed. A fit that converged but is not adequate is coloured in the table yet
    // not counted as failed.
    const QString counts = QStringLiteral("%1 of %2 spectra fitted, %3 converged, %4 failed")
                               .arg(fitted.size())
                               .arg(set->spectra.size())
                               .arg(fitted.size() - std::size_t(failed))
                               .arg(failed);
    if (output.cancelled)
        setStatus(QStringLiteral("Cancelled: ") + counts, true);
    else
        setStatus(counts, failed > 0);
    emit batchEnded();
}

// No rows were delivered and start() emptied fitted, so the exports stay disabled.
void BatchWindow::batchFailed(const QString &message)
{
    setRunning(false);
    setStatus(message, true);
    emit batchEnded();
}

// The headers and the cells of each row must keep the same order: five fixed columns, one for each
// name, then the message. With no rows, as at the start of a run, only the headers show.
void BatchWindow::fillTable()
{
    QStringList headers{QStringLiteral("File"), QStringLiteral("Spectrum"), QStringLiteral("Converged"),
                        QStringLiteral("Reduced χ²"), QStringLiteral("Adequate")};
    for (const std::string &name : names) {
        const QString unit = Fit::parameterUnit(name);
        headers << QString::fromStdString(name) + (unit.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(unit))
                       + (lineData ? QStringLiteral("\n± noise ± line data") : QString());
    }
    headers << QStringLiteral("Message");
    table->clear();
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(int(fitted.size()));
    const QColor failedColour(0xb0, 0x00, 0x00);
    for (int r = 0; r < table->rowCount(); ++r) {
        const BatchFit::Row &row = fitted[std::size_t(r)];
        // Only a fit that ran has a verdict.
        const std::optional<bool> fits = row.parameters.empty() ? std::nullopt : std::optional<bool>(row.adequate);
        int column = 0;
        table->setItem(r, column++, readOnlyItem(QFileInfo(row.file).fileName()));
        table->setItem(r, column++, readOnlyItem(row.spectrum));
        table->setItem(r, column++, readOnlyItem(row.converged ? QStringLiteral("yes") : QStringLiteral("no")));
        table->setItem(r, column++, readOnlyItem(number(row.reducedChi2)));
        table->setItem(r, column++, readOnlyItem(!fits ? QString() : *fits ? QStringLiteral("yes") : QStringLiteral("no")));
        for (const std::string &name : names) {
            const Fit::ParameterResult *parameter = parameterOf(row, name);
            QString text;
            // A varied parameter reads like 1.5 ± 0.02, with a second ± part when line data was
            // used; a question mark stands for an error that is NaN. A fixed one shows its value
            // alone, and a missing one leaves the text empty.
            if (parameter) {
                text = number(parameter->value);
                if (parameter->varied)
                    text += QStringLiteral(" ± ") + (std::isnan(parameter->error) ? QStringLiteral("?") : number(parameter->error, 3));
                // The spread over the line data stands beside the noise's error.
                if (parameter->varied && lineData)
                    text += QStringLiteral(" ± ")
                            + (std::isnan(parameter->errorLineData) ? QStringLiteral("?")
                                                                     : number(parameter->errorLineData, 3));
            }
            // Set even when the text is empty, because the colouring below uses the item of every
            // column without testing for null.
            table->setItem(r, column++, readOnlyItem(text));
        }
        table->setItem(r, column++, readOnlyItem(row.message));
        if (!row.converged || (fits && !*fits))
            for (int c = 0; c < table->columnCount(); ++c)
                table->item(r, c)->setForeground(failedColour);
    }
    table->resizeColumnsToContents();

    // The chooser lists the varied parameters first: they are what was fitted.
    const QString chosen = parameterBox->currentText();
    QStringList choices;
    QStringList fixedOnes;
    for (const std::string &name : names) {
        // One row in which the parameter varied is enough. Before there are rows, every name lands
        // in fixedOnes, so the chooser keeps the problem's order.
        const bool varied = std::any_of(fitted.begin(), fitted.end(), [&](const BatchFit::Row &row) {
            const Fit::ParameterResult *parameter = parameterOf(row, name);
            return parameter && parameter->varied;
        });
        (varied ? choices : fixedOnes) << QString::fromStdString(name);
    }
    choices << fixedOnes;
    {
        // Clearing and refilling the box would change its index and draw for a passing choice.
        // With the signals held back, the one call to showParameter() at the end draws the final
        // choice, even when it is the same as before.
        const QSignalBlocker quiet(parameterBox);
        parameterBox->clear();
        parameterBox->addItems(choices);
        // Keeps the user's choice over a refill; if the new problem lacks it, the first entry
        // stays selected.
        if (choices.contains(chosen))
            parameterBox->setCurrentText(chosen);
    }
    showParameter();
}

void BatchWindow::showParameter()
{
    const std::string name = parameterBox->currentText().toStdString();
    PlotCurve curve;
    curve.colour = QColor(0x00, 0x00, 0xd0);
    // Rows that did not converge, lack the parameter or have no position are left out of the plot,
    // though the table lists them. A fixed parameter is plotted with NaN as its error, since it
    // was not fitted.
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        const Fit::ParameterResult *parameter = parameterOf(fitted[i], name);
        if (!fitted[i].converged || !parameter || std::isnan(position[i]))
            continue;
        curve.x.push_back(position[i]);
        curve.y.push_back(parameter->value);
        curve.yError.push_back(parameter->varied ? errorBar(*parameter) : std::nan(""));
    }
    // The file's order need not be the axis' order.
    std::vector<std::size_t> order(curve.x.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting indices keeps x, y and yError together: x of 3, 1, 2 gives the order 1, 2, 0. The
    // stable sort leaves points at the same position in file order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return curve.x[a] < curve.x[b]; });
    PlotCurve sorted{curve.label, curve.colour, {}, {}, {}};
    for (std::size_t i : order) {
        sorted.x.push_back(curve.x[i]);
        sorted.y.push_back(curve.y[i]);
        sorted.yError.push_back(curve.yError[i]);
    }
    const QString unit = Fit::parameterUnit(name);
    graph->setAxisTitles(positionTitle.isEmpty() ? QStringLiteral("Spectrum") : positionTitle,
                         QString::fromStdString(name) + (unit.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(unit))
                             + (lineData ? QStringLiteral(", bars: noise and line data") : QString()));
    // Column, frame and spectrum numbers are counted; a row band's middle may be a half.
    graph->setWholeNumberXAxis(std::all_of(sorted.x.begin(), sorted.x.end(), [](double x) { return x == std::round(x); }));
    graph->showCurves({std::move(sorted)});
}

QByteArray BatchWindow::tableText() const
{
    return BatchFit::table(fitted, names, lineData);
}

void BatchWindow::exportTable()
{
    // Suggests a name beside the spectra's own file. Only the last ending is dropped, so run.2.csv
    // gives run.2 as the base.
    const QString base = set ? QFileInfo(set->fileName).absolutePath() + QLatin1Char('/')
                                   + QFileInfo(set->fileName).completeBaseName()
                             : QStringLiteral("spectra");
    QString fileName = chooseTableName(this, QStringLiteral("Export Batch Table"), BatchFit::tableName(base));
    if (fileName.isEmpty())
        return;
    // A name typed without an ending is still a table, as the filter says.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".csv");
    QString reason;
    // The reason can come back empty, in which case the general message is shown instead.
    if (WholeFile::write(fileName, tableText(), &reason) != WholeFile::Result::Written) {
        setStatus(reason.isEmpty() ? WholeFile::couldNotWrite(fileName)
                                   : QStringLiteral("Could not write %1: %2").arg(fileName, reason),
                  true);
        return;
    }
    setStatus(QStringLiteral("Wrote ") + fileName, false);
}

void BatchWindow::exportPlot()
{
    const QString name = parameterBox->currentText();
    const QString base = set ? QFileInfo(set->fileName).completeBaseName() : QStringLiteral("spectra");
    const QString written = ExportDialog::exportPictures(
        this, QStringLiteral("Export Batch Plot"), base + QLatin1Char('_') + name,
        {{graph, QStringLiteral("%1 of every spectrum in %2").arg(name, fileLabel())}});
    // An empty name means there is nothing to report, so the status keeps its earlier text.
    if (!written.isEmpty())
        setStatus(QStringLiteral("Wrote ") + written, false);
}

// Looks at fitted as it is now, so fitted must be brought up to date before the call. The chooser
// is off during a run, when there are no rows to draw.
void BatchWindow::setRunning(bool running)
{
    cancelButton->setEnabled(running);
    exportTableButton->setEnabled(!running && !fitted.empty());
    exportPlotButton->setEnabled(!running && !fitted.empty());
    parameterBox->setEnabled(!running);
}

void BatchWindow::setStatus(const QString &text, bool isError)
{
    statusLabel->setStyleSheet(isError ? QStringLiteral("color: #b00000") : QString());
    statusLabel->setText(text);
}
