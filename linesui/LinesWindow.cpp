/*
 * Finds the peaks of a measured spectrum, matches them with listed lines and shows the outcome as
 * a table and as labels on the graph panels. identify drives it: inputFromFields gathers the
 * settings, Lines::analyse computes result, then fillTable and markGraphs display it. The table is
 * seen through a sorting and filtering proxy, so each cell carries the index of its row in result,
 * which zoomToRow uses to find the peak again. Graphs and their labels are held in guarded
 * pointers and checked before use. The Boltzmann window and the saved table both start from
 * result.
 */
#include "LinesWindow.h"

#include "BoltzmannWindow.h"
#include "Fit.h"
#include "Graph.h"
#include "InputPanel.h"
#include "LineReport.h"
#include "MeasuredSpectrum.h"
#include "TemperatureText.h"
#include "WholeFile.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Two values are stored beside the displayed text of each cell: the key to sort by, and the index
// of the row in result->rows.
constexpr int sortRole = Qt::UserRole + 1;
constexpr int rowRole = Qt::UserRole + 2;
// The order must match the header labels in the constructor and the order in which fillTable
// appends its items.
enum Column { Measured, MeasuredError, Listed, Difference, Species, Energy, Weight, Probability, Grade, Expected,
              Area, AreaError, Status, ColumnCount };

// Sorts by number where a column holds numbers, and filters on a text in
// any column and on the status.
class RowFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Both are plain fields the proxy knows nothing about, so refresh must be called after
    // changing either.
    QString text;
    QString status; // empty: all

    void refresh() { invalidateFilter(); }

protected:
    // A row must pass the status test first and then contain the text in some column. The text is
    // compared with what the cells display, ignoring case, so "ar i" finds "Ar I" and also "Ar
    // II".
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QAbstractItemModel *source = sourceModel();
        // Tests the start of the cell because fillTable may append the blend after the status, and
        // because "unidentified" contains "identified" and would otherwise pass for it.
        if (!status.isEmpty()
            && !source->index(row, Status, parent).data().toString().startsWith(status))
            return false;
        if (text.isEmpty())
            return true;
        for (int column = 0; column < source->columnCount(parent); ++column)
            if (source->index(row, column, parent).data().toString().contains(text, Qt::CaseInsensitive))
                return true;
        return false;
    }
};

QString askOpenFile(QWidget *parent, const QString &caption)
{
    return QFileDialog::getOpenFileName(parent, caption);
}

QString askSaveFile(QWidget *parent, const QString &caption)
{
    return QFileDialog::getSaveFileName(parent, caption, QString(), QStringLiteral("CSV (*.csv);;All Files (*)"));
}

double formNumber(const QLineEdit *field, const QString &name, double blank)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return blank;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw Fit::Error(QStringLiteral("The form's %1 \"%2\" is not a number.").arg(name, text).toStdString());
    return value;
}

// Makes a cell that shows rounded text but sorts by the full value. The caller owns the item until
// it is added to the model.
QStandardItem *numberItem(double value, char format = 'g', int digits = 6)
{
    auto *item = new QStandardItem(std::isfinite(value) ? QString::number(value, format, digits) : QString());
    // NaN compares as neither less nor greater, which would upset the sorting. Minus infinity
    // gives blank cells a definite place, before all numbers in ascending order.
    item->setData(std::isfinite(value) ? value : -INFINITY, sortRole);
    return item;
}

QStandardItem *textItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setData(text, sortRole);
    return item;
}

} // namespace

// The fit dialog's files may have changed while the window was hidden, so the label is brought up
// to date at each showing.
void LinesWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showFitSources();
    WindowPlacement::keepOnScreen(this);
}

// Tells the user which files identify will take over from the fit dialog. With no callback set, or
// nothing to report, the label is hidden.
void LinesWindow::showFitSources()
{
    const FitSources sources = fitSources ? fitSources() : FitSources();
    QStringList parts;
    if (!sources.lineLists.isEmpty())
        parts << QStringLiteral("species %1").arg(sources.lineLists.join(QStringLiteral("; ")));
    if (!sources.responseFile.isEmpty())
        parts << QStringLiteral("response %1").arg(sources.responseFile);
    fitSourcesLabel->setText(QStringLiteral("From the fit dialog: ") + parts.join(QStringLiteral(", ")));
    fitSourcesLabel->setVisible(!parts.isEmpty());
}

// The form must not be null: createSourceGroup reads its temperature while the window is being
// built. The buttons that need a result stay disabled until identify first succeeds.
LinesWindow::LinesWindow(InputPanel *inputForm, std::vector<Graph *> panelGraphs, QWidget *parent)
    : QWidget(parent, Qt::Window), chooseOpenFile(askOpenFile), chooseSaveFile(askSaveFile), form(inputForm)
{
    setWindowTitle(QStringLiteral("Identify Lines"));
    WindowPlacement::makeListed(this);
    for (Graph *graph : panelGraphs)
        graphs.emplace_back(graph);

    messageLabel = new QLabel;
    messageLabel->setWordWrap(true);
    filterEdit = new QLineEdit;
    filterEdit->setPlaceholderText(QStringLiteral("Filter: any text of a row, e.g. Ar I or 811"));
    filterEdit->setClearButtonEnabled(true);
    statusFilter = new QComboBox;
    statusFilter->addItems({QStringLiteral("All peaks"), QStringLiteral("identified"), QStringLiteral("blend"),
                            QStringLiteral("unidentified")});
    model = new QStandardItemModel(0, ColumnCount, this);
    model->setHorizontalHeaderLabels({QStringLiteral("\u03bb measured"), QStringLiteral("\u00b1"),
                                      QStringLiteral("\u03bb listed"), QStringLiteral("\u0394\u03bb"),
                                      QStringLiteral("Species"), QStringLiteral("E_k [cm\u207b\u00b9]"),
                                      QStringLiteral("g_k"), QStringLiteral("A_ki [s\u207b\u00b9]"),
                                      QStringLiteral("Grade"), QStringLiteral("Expected"), QStringLiteral("Area"),
                                      QStringLiteral("\u00b1"), QStringLiteral("Status / blend")});
    // The lambdas below keep this pointer, which stays valid because the window is the filter's
    // parent.
    auto *filter = new RowFilter(this);
    filter->setSourceModel(model);
    filter->setSortRole(sortRole);
    proxy = filter;
    table = new QTableView;
    table->setModel(proxy);
    table->setSortingEnabled(true);
    table->sortByColumn(Measured, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    boltzmannButton = new QPushButton(QStringLiteral("Boltzmann Plot..."));
    saveTableButton = new QPushButton(QStringLiteral("Save Table..."));
    boltzmannButton->setEnabled(false);
    saveTableButton->setEnabled(false);

    auto *filters = new QHBoxLayout;
    filters->addWidget(filterEdit, 1);
    filters->addWidget(statusFilter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveTableButton);
    buttons->addWidget(boltzmannButton);
    closeButton = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(createSourceGroup());
    layout->addWidget(messageLabel);
    layout->addLayout(filters);
    layout->addWidget(table, 1);
    layout->addLayout(buttons);

    connect(filterEdit, &QLineEdit::textChanged, this, [filter](const QString &text) {
        filter->text = text.trimmed();
        filter->refresh();
    });
    connect(statusFilter, &QComboBox::currentIndexChanged, this, [this, filter](int index) {
        // The first entry means no restriction, so it becomes an empty status. The other entries
        // are compared with the start of the status cell and have to match the wording of
        // Lines::statusText.
        filter->status = index == 0 ? QString() : statusFilter->currentText();
        filter->refresh();
    });
    connect(table, &QTableView::doubleClicked, this, &LinesWindow::zoomToRow);
    connect(boltzmannButton, &QPushButton::clicked, this, &LinesWindow::showBoltzmannPlot);
    connect(saveTableButton, &QPushButton::clicked, this, &LinesWindow::saveTable);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    resize(1100, 620);
}

// Builds the upper group of input fields and connects its buttons. It also creates
// fitSourcesLabel, which showFitSources needs as soon as the window is shown.
QWidget *LinesWindow::createSourceGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Spectrum and line lists (instrument from the form)"));
    measuredFileEdit = new QLineEdit;
    auto *browseMeasured = new QPushButton(QStringLiteral("Browse..."));
    extraListsEdit = new QLineEdit;
    extraListsEdit->setPlaceholderText(QStringLiteral("more line lists besides the form's, separated by ;"));
    auto *addList = new QPushButton(QStringLiteral("Add List..."));
    temperatureEdit = new QLineEdit;
    temperatureEdit->setToolTip(QStringLiteral("Candidates are weighted by their expected strength at this "
                                               "temperature (K)"));
    thresholdSpin = new QDoubleSpinBox;
    thresholdSpin->setRange(1, 1000);
    thresholdSpin->setValue(5);
    thresholdSpin->setToolTip(QStringLiteral("How many noise standard deviations a peak must stand out"));
    identifyButton = new QPushButton(QStringLiteral("Identify"));
    identifyButton->setDefault(true);

    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Measured spectrum:")), 0, 0);
    grid->addWidget(measuredFileEdit, 0, 1, 1, 4);
    grid->addWidget(browseMeasured, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("Other line lists:")), 1, 0);
    grid->addWidget(extraListsEdit, 1, 1, 1, 4);
    grid->addWidget(addList, 1, 5);
    fitSourcesLabel = new QLabel;
    fitSourcesLabel->setWordWrap(true);
    fitSourcesLabel->hide();
    // Sits in the row below the temperature and spans all six columns; while hidden it takes up no
    // room.
    grid->addWidget(fitSourcesLabel, 3, 0, 1, 6);
    grid->addWidget(new QLabel(QStringLiteral("Temperature [K]:")), 2, 0);
    grid->addWidget(temperatureEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Peak threshold [noise \u03c3]:")), 2, 2);
    grid->addWidget(thresholdSpin, 2, 3);
    grid->addWidget(identifyButton, 2, 5);
    grid->setColumnStretch(1, 1);

    // The form's temperature is copied once, when the window is built, and later changes there
    // don't reach this field. The field is in kelvin, so temperatureText is told whether the form
    // is set to eV. A blank form gives 10000.
    const QString typed = form->temperatureEdit1->text().trimmed();
    temperatureEdit->setText(typed.isEmpty() ? QStringLiteral("10000")
                                             : QString::fromStdString(temperatureText(typed, form->eVButton->isChecked())));
    connect(browseMeasured, &QPushButton::clicked, this, [this] {
        const QString file = chooseOpenFile(this, QStringLiteral("Measured Spectrum"));
        if (!file.isEmpty())
            measuredFileEdit->setText(file);
    });
    connect(addList, &QPushButton::clicked, this, [this] {
        const QString file = chooseOpenFile(this, QStringLiteral("Line List"));
        if (file.isEmpty())
            return;
        const QString current = extraListsEdit->text().trimmed();
        // Adds to the lists already entered instead of replacing them, with the separator that
        // inputFromFields splits on: "a.txt" and then "b.txt" gives "a.txt; b.txt".
        extraListsEdit->setText(current.isEmpty() ? file : current + QStringLiteral("; ") + file);
    });
    connect(identifyButton, &QPushButton::clicked, this, &LinesWindow::identify);
    return group;
}

// The window opened last by showBoltzmannPlot. It deletes itself when closed, so don't keep the
// pointer.
BoltzmannWindow *LinesWindow::boltzmannWindow() const
{
    return plotWindow;
}

// Fills in the field and nothing more; the spectrum is read when identify runs.
void LinesWindow::setMeasuredFile(const QString &fileName)
{
    measuredFileEdit->setText(fileName);
}

// Leaves out labels that no longer exist, so the list can be shorter than the list of graphs and
// positions in the two need not agree. It is empty before the first identification.
std::vector<PeakLabels *> LinesWindow::labels() const
{
    std::vector<PeakLabels *> all;
    for (const QPointer<PeakLabels> &label : graphLabels)
        if (label)
            all.push_back(label);
    return all;
}

// Collects all settings for Lines::analyse except the measured spectrum, which identify reads
// itself. Bad input is reported by throwing, and the line lists are read last, after the fields
// have been checked.
Lines::AnalysisInput LinesWindow::inputFromFields() const
{
    Lines::AnalysisInput input;
    // Blank widths and a blank scale factor count as 0, while a blank Doppler temperature becomes
    // 300 and a blank mass 14.
    input.shape.gaussian = formNumber(form->gaussianEdit, QStringLiteral("Gaussian width"), 0);
    input.shape.lorentzian = formNumber(form->lorentzianEdit, QStringLiteral("Lorentzian width"), 0);
    input.shape.squareWidth = formNumber(form->squareWidthEdit, QStringLiteral("square width"), 0);
    input.shape.broadening = formNumber(form->scaleFactorEdit, QStringLiteral("broadening scale factor"), 0);
    input.shape.dopplerTemp = formNumber(form->dopplerTempEdit, QStringLiteral("Doppler temperature"), 300);
    input.shape.dopplerMass = formNumber(form->dopplerMassEdit, QStringLiteral("Doppler mass"), 14);
    if (!(input.shape.dopplerMass > 0))
        throw Fit::Error("The form's Doppler mass must be positive.");
    bool ok = false;
    input.temperature = temperatureEdit->text().trimmed().toDouble(&ok);
    if (!ok || !(input.temperature > 0))
        throw Fit::Error(QStringLiteral("The temperature \"%1\" is not a positive number of kelvin.")
                             .arg(temperatureEdit->text())
                             .toStdString());
    input.threshold = thresholdSpin->value();
    // The form's own list comes first, then the extra ones with spaces trimmed and empty entries
    // dropped, so a trailing ";" does no harm.
    QStringList lists{form->inputFileEdit->text().trimmed()};
    for (const QString &file : extraListsEdit->text().split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!file.trimmed().isEmpty())
            lists << file.trimmed();
    if (fitSources) {
        const FitSources sources = fitSources();
        // A list the user has already named with the same path is not added again, as its lines
        // would then be read twice.
        for (const QString &file : sources.lineLists)
            if (!lists.contains(file))
                lists << file;
        input.responseFile = sources.responseFile;
    }
    input.lines = Lines::readLists(lists);
    return input;
}

// Runs the whole identification from the current fields. On an error it shows the message and
// returns before result is assigned, so the previous result, table and labels stay as they were.
void LinesWindow::identify()
{
    showFitSources();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Lines::AnalysisInput input = inputFromFields();
        input.measured = MeasuredSpectrum::read(measuredFileEdit->text().trimmed());
        result = Lines::analyse(input);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &error) {
        // Override cursors are stacked, so each way out of the try block must restore exactly once
        // or the wait cursor would remain.
        QApplication::restoreOverrideCursor();
        showMessage(QString::fromStdString(error.what()), true);
        return;
    }
    // Unidentified peaks are what is left over: 12 rows with 7 identified and 2 blends leave 3.
    int identified = 0, blends = 0;
    for (const Lines::IdentifiedPeak &row : result->rows) {
        identified += row.status == Lines::Status::Identified ? 1 : 0;
        blends += row.status == Lines::Status::Blend ? 1 : 0;
    }
    showMessage(QStringLiteral("%1 peaks in %2: %3 identified, %4 blends, %5 unidentified (noise %6). "
                               "Double-click a row to zoom the panels to it.")
                    .arg(result->rows.size())
                    .arg(QFileInfo(measuredFileEdit->text().trimmed()).fileName())
                    .arg(identified)
                    .arg(blends)
                    .arg(int(result->rows.size()) - identified - blends)
                    .arg(result->noise, 0, 'g', 3),
                false);
    // Kept as an absolute path, so that drawnSpectrumChanged recognises the same file when it is
    // given by a relative name.
    labelledFile = QFileInfo(measuredFileEdit->text().trimmed()).absoluteFilePath();
    fillTable();
    markGraphs();
    boltzmannButton->setEnabled(true);
    saveTableButton->setEnabled(true);
}

// Rebuilds the table from result, which must be set. Rows are added in the order of result->rows,
// and the proxy sorts and filters them for display.
void LinesWindow::fillTable()
{
    // Removes the rows alone; clearing the model would take the column headers with it.
    model->removeRows(0, model->rowCount());
    for (int k = 0; k < int(result->rows.size()); ++k) {
        const Lines::IdentifiedPeak &row = result->rows[std::size_t(k)];
        const Lines::Peak &p = row.peak;
        QList<QStandardItem *> items{numberItem(p.centre, 'f', 4), numberItem(p.centreError, 'g', 2)};
        if (row.line >= 0) {
            const Lines::ListedLine &line = result->lines[std::size_t(row.line)];
            // The difference is measured minus listed, so a positive value means the peak lies at
            // the longer wavelength: 811.5340 - 811.5311 gives 0.0029.
            items << numberItem(line.wavelength, 'f', 4) << numberItem(p.centre - line.wavelength, 'f', 4)
                  << textItem(line.species) << numberItem(line.energy, 'f', 1) << numberItem(line.weight)
                  << numberItem(line.probability, 'g', 3) << textItem(line.grade)
                  << numberItem(row.expectedRelative, 'g', 3);
        } else {
            // Eight blank cells stand in for the line's data, so that area and status keep their
            // columns. Either way a row has 2 + 8 + 3 = 13 items, which is ColumnCount.
            for (int c = Listed; c <= Expected; ++c)
                items << numberItem(NAN);
        }
        items << numberItem(p.area, 'g', 5) << numberItem(p.areaError, 'g', 2);
        const QString blend = Lines::blendText(*result, row);
        items << textItem(Lines::statusText(row.status) + (blend.isEmpty() ? QString() : QStringLiteral(": ") + blend));
        // Every cell gets the index, so a double click in any column finds the peak, however the
        // table is sorted or filtered.
        for (QStandardItem *item : items)
            item->setData(k, rowRole);
        model->appendRow(items);
    }
    table->resizeColumnsToContents();
}

void LinesWindow::drawnSpectrumChanged(const QString &fileName)
{
    // The labels name the peaks of the file identified; over another
    // spectrum, or over none, they would name what is not there.
    if (labelledFile.isEmpty() || QFileInfo(fileName).absoluteFilePath() == labelledFile)
        return;
    // Forgetting the file means that drawing it again doesn't bring the labels back; identify has
    // to be run once more.
    labelledFile.clear();
    for (const QPointer<PeakLabels> &labels : graphLabels)
        if (labels)
            labels->setMarks({});
}

// Gives every panel the same set of marks, one for each peak in result, including unidentified
// ones.
void LinesWindow::markGraphs()
{
    // Labels are created once, at the first identification, and reused later. A graph that is
    // already gone gets a null entry, which keeps both lists equally long so that this block isn't
    // entered again.
    if (graphLabels.size() != graphs.size()) {
        for (const QPointer<Graph> &graph : graphs)
            graphLabels.emplace_back(graph ? new PeakLabels(graph) : nullptr);
    }
    std::vector<PeakLabels::Mark> marks;
    for (const Lines::IdentifiedPeak &row : result->rows) {
        PeakLabels::Mark mark;
        mark.x = row.peak.centre;
        mark.width = row.peak.width;
        mark.strength = row.peak.height;
        mark.label = Lines::rowLabel(*result, row);
        QString details = QStringLiteral("%1 (%2)\nmeasured %3 nm, area %4 \u00b1 %5")
                              .arg(mark.label, Lines::statusText(row.status))
                              .arg(row.peak.centre, 0, 'f', 4)
                              .arg(row.peak.area, 0, 'g', 5)
                              .arg(row.peak.areaError, 0, 'g', 2);
        // Peaks without a listed line have no level data, and row.line would not be a valid index
        // for them.
        if (row.line >= 0) {
            const Lines::ListedLine &line = result->lines[std::size_t(row.line)];
            details += QStringLiteral("\nE_k %1 cm-1, g_k %2, A_ki %3 s-1 %4")
                           .arg(line.energy, 0, 'f', 1)
                           .arg(line.weight)
                           .arg(line.probability, 0, 'g', 3)
                           .arg(line.grade);
        }
        const QString blend = Lines::blendText(*result, row);
        if (!blend.isEmpty())
            details += QStringLiteral("\nblend: ") + blend;
        mark.details = details;
        marks.push_back(mark);
    }
    for (const QPointer<PeakLabels> &labels : graphLabels)
        if (labels)
            labels->setMarks(marks);
}

// Takes an index of the proxy, whose row number depends on sorting and filtering. The peak is
// therefore looked up through the stored index and not through index.row().
void LinesWindow::zoomToRow(const QModelIndex &index)
{
    if (!result || !index.isValid())
        return;
    const int k = index.data(rowRole).toInt();
    const Lines::Peak &peak = result->rows[std::size_t(k)].peak;
    // Shows eight peak widths on either side but at least 0.2 nm: a width of 0.05 gives 0.4, while
    // 0.01 would give 0.08 and is raised to 0.2.
    const double half = std::max(8 * peak.width, 0.2);
    for (const QPointer<Graph> &graph : graphs) {
        if (!graph || !graph->isPlotted())
            continue;
        const std::vector<double> &x = graph->xData();
        const std::vector<double> &y = graph->yData();
        // Finds the highest point within the visible range of this panel, so each graph is scaled
        // to its own data. xData and yData must be equally long.
        double top = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i] >= peak.centre - half && x[i] <= peak.centre + half)
                top = std::max(top, y[i]);
        // A quarter of the height is left free above the highest point, so a top of 1000 gives a
        // limit of 1250. If no point in the range is above zero, the graph keeps its current upper
        // limit.
        graph->setLimits(peak.centre - half, peak.centre + half, 0, top > 0 ? 1.25 * top : graph->yMax);
    }
}

// Replaces a Boltzmann window that is still open instead of adding a second one.
void LinesWindow::showBoltzmannPlot()
{
    if (!result)
        return;
    if (plotWindow)
        plotWindow->close();
    // The new window gets its own copy of the result, so a later identification doesn't change a
    // plot already open.
    plotWindow = new BoltzmannWindow(*result, this);
    plotWindow->setAttribute(Qt::WA_DeleteOnClose);
    plotWindow->show();
    WindowPlacement::keepOnScreen(plotWindow);
    plotWindow->raise();
}

// Saves the table from result and not from the view, so the filter and the sorting on screen have
// no effect on the file.
void LinesWindow::saveTable()
{
    if (!result)
        return;
    QString fileName = chooseSaveFile(this, QStringLiteral("Save Line Table"));
    if (fileName.isEmpty())
        return;
    const std::string text = Lines::linesCsv(*result);
    QString reason;
    if (WholeFile::write(fileName, QByteArray(text.data(), qsizetype(text.size())), &reason)
        != WholeFile::Result::Written)
        showMessage(QStringLiteral("Cannot write %1: %2").arg(fileName, reason), true);
    else
        showMessage(QStringLiteral("Table saved as %1.").arg(fileName), false);
}

// Errors appear in red. The empty style sheet for other messages is needed to remove the red of an
// earlier error.
void LinesWindow::showMessage(const QString &text, bool isError)
{
    messageLabel->setStyleSheet(isError ? QStringLiteral("color: #b00000") : QString());
    messageLabel->setText(text);
}
