/*
 * Shows one ended fit in a window of its own and lets the user save it, export its plots or copy
 * its values back to the form. The constructor takes the result over and builds the labels, tables
 * and graphs from it once; the button handlers later read that same stored result, so what is
 * saved or applied is what is on show. Saving, exporting and applying report through one message
 * line. The form is used only when values are applied, and must still exist then.
 */
#include "FitResultWindow.h"

#include "Adequacy.h"
#include "ExportDialog.h"
#include "Graph.h"
#include "InputPanel.h"
#include "TemperatureText.h"
#include "WholeFile.h"
#include "WindowPlacement.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The default for chooseReportName, which a caller can replace to answer without a dialog. A
// cancelled dialog gives an empty name, and saveReport then writes nothing.
QString askReportName(QWidget *parent, const QString &caption)
{
    return QFileDialog::getSaveFileName(parent, caption, QString(),
                                        QStringLiteral("Fit reports (*_fit.json);;All Files (*)"));
}

// Up to the given count of significant digits, always with a decimal point whatever the user's
// locale: 12345.678 becomes 12345.7 with the default six. applyToForm relies on this for the
// instrument fields.
QString number(double value, int digits = 6)
{
    return QString::number(value, 'g', digits);
}

QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // New table items are editable by default; setting the flags without ItemIsEditable leaves
    // text that can be selected but not changed. The caller passes the item to a table, which then
    // owns it.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Writes the whole text or leaves the file as it was; returns the error,
// empty on success.
QString writeWhole(const QString &fileName, const std::string &text)
{
    QString reason;
    if (WholeFile::write(fileName, QByteArray::fromStdString(text), &reason) == WholeFile::Result::Written)
        return QString();
    // A missing reason falls back to the general message, so a failed write never returns the
    // empty string that means success. Both texts are filled in by one call, so a file name that
    // contains "%2" is not itself replaced.
    return reason.isEmpty() ? WholeFile::couldNotWrite(fileName)
                            : QStringLiteral("Could not write %1: %2").arg(fileName, reason);
}

// The form field that takes a fitted instrument value, if there is one.
QLineEdit *instrumentField(InputPanel *form, const std::string &name)
{
    // The names must match the fit's parameter names exactly, without a species prefix. The
    // temperature is left to applyToForm, because it needs a unit and the user's locale; it gives
    // null here like any other name.
    if (name == "gaussian")
        return form->gaussianEdit;
    if (name == "lorentzian")
        return form->lorentzianEdit;
    if (name == "broadening")
        return form->scaleFactorEdit;
    if (name == "doppler-temp")
        return form->dopplerTempEdit;
    return nullptr;
}

// n_e per m^3 and per cm^3, as densities are quoted in both; empty when the
// fit had no electrons.
QString electronDensityText(const Fit::Result &result)
{
    const auto found = std::find_if(result.parameters.begin(), result.parameters.end(),
                                    [](const Fit::ParameterResult &parameter) { return parameter.name == "electron-density"; });
    // A density fixed at zero means a fit without electrons. One that was varied and ended at zero
    // is still a result and goes on to the checks below.
    if (found == result.parameters.end() || (!found->varied && found->value == 0))
        return QString();
    const bool undetermined = std::find(result.undetermined.begin(), result.undetermined.end(), found->name)
                              != result.undetermined.end();
    // This comes before any number is formatted, so a density the data could not fix is never
    // quoted with a value. A fixed density skips it, having no fitted error.
    if (found->varied && (undetermined || std::isnan(found->error)))
        return QStringLiteral("n_e: not determined by the data (its Stark widths are lost in the instrument's)");
    constexpr double perCubicCentimetre = 1e-6; // 1 m^-3 = 1e-6 cm^-3
    if (!found->varied)
        return QStringLiteral("n_e = %1 m⁻³ = %2 cm⁻³ (fixed)")
            .arg(number(found->value, 4), number(found->value * perCubicCentimetre, 4));
    // Value and error are scaled alike: 1e+23 ± 2e+21 per m³ reads as 1e+17 ± 2e+15 per cm³. The
    // value keeps four significant digits, the error two.
    return QStringLiteral("n_e = %1 ± %2 m⁻³ = %3 ± %4 cm⁻³")
        .arg(number(found->value, 4), number(found->error, 2), number(found->value * perCubicCentimetre, 4),
             number(found->error * perCubicCentimetre, 2));
}

} // namespace

// Whichever of the two names was chosen, both files get the same base: "run1_fit.dat" gives
// "run1_fit.json" and "run1_fit.dat", and so does plain "run1". Only one ending is removed, and
// any other extension stays in the base: "run1.txt" becomes "run1.txt_fit.json".
FitReportFiles fitReportFiles(const QString &chosenName)
{
    QString base = chosenName;
    for (const QString &ending : {QStringLiteral("_fit.json"), QStringLiteral("_fit.dat")}) {
        if (base.endsWith(ending)) {
            base.chop(ending.size());
            break;
        }
    }
    return {base + QStringLiteral("_fit.json"), base + QStringLiteral("_fit.dat")};
}

FitResultWindow::FitResultWindow(Fit::Result result, const QString &measuredFileName, InputPanel *form,
                                 QWidget *parent)
    : QWidget(parent, Qt::Tool), chooseReportName(askReportName), fitResult(std::move(result)), form(form)
{
    // Closing destroys the window, so whoever keeps a pointer to it needs one that clears itself,
    // as the QPointer in FitDialog does. From here on the result must be read from fitResult,
    // since the parameter was moved from.
    setAttribute(Qt::WA_DeleteOnClose);
    WindowPlacement::makeListed(this);
    setWindowTitle(QStringLiteral("Fit Result: ") + QFileInfo(measuredFileName).fileName());

    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);

    summaryLabel = new QLabel;
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const bool anyVaried = std::any_of(fitResult.parameters.begin(), fitResult.parameters.end(),
                                       [](const Fit::ParameterResult &parameter) { return parameter.varied; });
    // With nothing varied there was nothing to converge, so that case is tested first and the
    // converged flag is not consulted. An empty parameter list also counts as nothing varied.
    const QString verdict = !anyVaried ? QStringLiteral("Nothing was varied")
                            : fitResult.converged
                                ? QStringLiteral("Converged after %1 iterations").arg(fitResult.iterations)
                                : QStringLiteral("Did not converge (%1) after %2 iterations")
                                      .arg(fitResult.message)
                                      .arg(fitResult.iterations);
    summaryLabel->setText(
        QStringLiteral("%1 (%2 evaluations, %3 s)\n"
                       "Reduced χ² = %4   χ² = %5\n%6 points, %7 degrees of freedom")
            .arg(verdict)
            .arg(fitResult.evaluations)
            .arg(QString::number(fitResult.seconds, 'f', 2))
            .arg(number(fitResult.reducedChi2), number(fitResult.chi2))
            .arg(fitResult.points)
            .arg(fitResult.dof));
    sideLayout->addWidget(summaryLabel);

    undeterminedLabel = new QLabel;
    undeterminedLabel->setWordWrap(true);
    undeterminedLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    if (!fitResult.undetermined.empty()) {
        QStringList names;
        for (const std::string &name : fitResult.undetermined)
            names << QString::fromStdString(name);
        undeterminedLabel->setText(QStringLiteral("Not determined by the data: ") + names.join(QStringLiteral(", ")));
    }
    // A hidden label takes no room in the layout, so a fit that determined all its parameters
    // shows no gap here. The density label below is hidden in the same way when its text is empty.
    undeterminedLabel->setVisible(!fitResult.undetermined.empty());
    sideLayout->addWidget(undeterminedLabel);

    // The verdict is always shown: a good fit says so with its noise ratio,
    // so that its absence is never read as either.
    adequacyLabel = new QLabel(verdictText());
    adequacyLabel->setWordWrap(true);
    adequacyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    adequacyLabel->setStyleSheet(fitResult.adequate ? QStringLiteral("color: #006000; font-weight: bold")
                                                    : QStringLiteral("color: #b00000; font-weight: bold"));
    sideLayout->addWidget(adequacyLabel);

    electronDensityLabel = new QLabel(electronDensityText(fitResult));
    electronDensityLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    electronDensityLabel->setVisible(!electronDensityLabel->text().isEmpty());
    sideLayout->addWidget(electronDensityLabel);

    // The stretch factors share the spare height 3 to 2 between the two tables, while the labels
    // keep the height they need.
    sideLayout->addWidget(createParameterTable(), 3);
    sideLayout->addWidget(new QLabel(QStringLiteral("Correlations of the varied parameters")));
    sideLayout->addWidget(createCorrelationTable(), 2);

    messageLabel = new QLabel;
    messageLabel->setWordWrap(true);
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sideLayout->addWidget(messageLabel);

    saveReportButton = new QPushButton(QStringLiteral("Save Report..."));
    exportPictureButton = new QPushButton(QStringLiteral("Export Picture..."));
    applyButton = new QPushButton(QStringLiteral("Apply to Form"));
    auto *closeButton = new QPushButton(QStringLiteral("Close"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(saveReportButton);
    buttons->addWidget(exportPictureButton);
    buttons->addWidget(applyButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    sideLayout->addLayout(buttons);
    connect(saveReportButton, &QPushButton::clicked, this, &FitResultWindow::saveReport);
    connect(applyButton, &QPushButton::clicked, this, &FitResultWindow::applyToForm);
    connect(exportPictureButton, &QPushButton::clicked, this, &FitResultWindow::exportPicture);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto *splitter = new QSplitter;
    splitter->addWidget(createGraphs());
    splitter->addWidget(side);
    // When the window is widened, the graphs take three parts of the extra width and the side
    // panel two. The user can still move the divider.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
    resize(WindowPlacement::fittedSize(this, QSize(1250, 660)));
}

QWidget *FitResultWindow::createGraphs()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);

    // Positive where the model falls short: measured 100.5 against model 98 gives 2.5. The loop
    // runs over x, so measured and model must each hold at least as many points.
    std::vector<double> residual(fitResult.x.size());
    for (std::size_t i = 0; i < residual.size(); ++i)
        residual[i] = fitResult.measured[i] - fitResult.model[i];
    // For an empty spectrum both iterators are the end and must not be dereferenced; the caption
    // below tests residual.empty() before it uses them.
    const auto [lowest, highest] = std::minmax_element(residual.begin(), residual.end());

    spectrumGraph = new Graph(box);
    spectrumGraph->setDetailedAxes(true);
    std::vector<PlotCurve> curves{
        {QStringLiteral("measured"), QColor(0x60, 0x60, 0x60), fitResult.x, fitResult.measured},
        {QStringLiteral("best model"), QColor(0xd0, 0x20, 0x20), fitResult.x, fitResult.model}};
    // Each species' share, so that overlapping lines can be told apart.
    const std::vector<QColor> shareColours{QColor(0x20, 0x60, 0xd0), QColor(0x10, 0x90, 0x30), QColor(0xc0, 0x70, 0x00),
                                           QColor(0x80, 0x30, 0xb0), QColor(0x00, 0x90, 0x90)};
    // Stops at the shorter of the two lists, so that no share is drawn without a name and no name
    // without a share. The colours repeat after the fifth species: s = 5 gives 5 % 5 = 0, the
    // first colour again.
    for (std::size_t s = 0; s < fitResult.shares.size() && s < fitResult.species.size(); ++s)
        curves.push_back({fitResult.species[s].name, shareColours[s % shareColours.size()], fitResult.x,
                          fitResult.shares[s]});
    spectrumGraph->showCurves(curves);
    layout->addWidget(spectrumGraph, 3);

    layout->addWidget(new QLabel(
        residual.empty() ? QStringLiteral("Residual (measured − model)")
                         : QStringLiteral("Residual (measured − model), from %1 to %2").arg(number(*lowest, 4),
                                                                                              number(*highest, 4))));
    residualGraph = new Graph(box);
    residualGraph->setDetailedAxes(true);
    residualGraph->setMinimumHeight(150);
    residualGraph->showCurves({{QString(), QColor(0, 0, 0xff), fitResult.x, residual}});
    layout->addWidget(residualGraph, 1);
    for (Graph *graph : {spectrumGraph, residualGraph}) {
        graph->setContextMenuPolicy(Qt::CustomContextMenu);
        // Qt passes only the position, so each connection captures its own graph. The menu needs
        // it to restore the zoom of the graph that was clicked and to place itself on the screen.
        connect(graph, &QWidget::customContextMenuRequested, this,
                [this, graph](const QPoint &pos) { showGraphMenu(graph, pos); });
    }
    return box;
}

void FitResultWindow::showGraphMenu(Graph *graph, const QPoint &pos)
{
    // The entries outlive the menu, so that one chosen is still there when
    // its work starts after the menu has closed.
    qDeleteAll(menuActions);
    // The list must be emptied once its actions are deleted, or the next right click would delete
    // them a second time. The newest pair stays until then, or until the window, their parent, is
    // destroyed.
    menuActions.clear();
    auto *original = new QAction(QStringLiteral("Zoom Original"), this);
    original->setEnabled(graph->isPlotted());
    // Restores only the graph that was clicked, whereas the export entry below takes both graphs,
    // just as the button does.
    connect(original, &QAction::triggered, graph, &Graph::restoreOriginal);
    auto *picture = new QAction(QStringLiteral("Export Picture..."), this);
    connect(picture, &QAction::triggered, this, &FitResultWindow::exportPicture);
    menuActions = {original, picture};
    QMenu menu;
    menu.addAction(original);
    menu.addSeparator();
    menu.addAction(picture);
    // Blocks until the menu closes, so the menu can live on the stack. It does not own the
    // actions, which is why they survive it. The position arrives in the graph's coordinates and
    // has to be mapped to the screen.
    menu.exec(graph->mapToGlobal(pos));
}

// Only words the verdict; the decision itself was stored in the result by the fit. The fit's own
// message is preferred for an inadequate fit, with the noise ratio added in brackets.
QString FitResultWindow::verdictText() const
{
    const QString ratio = QStringLiteral("noise ratio %1").arg(Fit::noiseRatioText(fitResult.noiseRatio));
    if (!fitResult.adequate)
        return fitResult.adequacyMessage.isEmpty() ? QStringLiteral("Not adequate (%1).").arg(ratio)
                                                   : QStringLiteral("%1 (%2)").arg(fitResult.adequacyMessage, ratio);
    // Without a usable ratio there is nothing to compare with the limit, so an adequate fit is
    // then reported without either number.
    if (std::isnan(fitResult.noiseRatio))
        return QStringLiteral("Adequate: the model explains the data.");
    return QStringLiteral("Adequate: the model explains the data to the noise (%1; up to %2 passes).")
        .arg(ratio)
        .arg(Fit::inadequateNoiseRatio);
}

void FitResultWindow::exportPicture()
{
    // Only the last extension is dropped: "run.1.dat" suggests "run.1_fit" as the export name.
    // With no measured file in the result the suggestion is "fit_fit".
    const QString measured = QFileInfo(fitResult.inputs.measuredFile).completeBaseName();
    const QString written = ExportDialog::exportPictures(
        this, QStringLiteral("Export Fit Plot"), (measured.isEmpty() ? QStringLiteral("fit") : measured) + QStringLiteral("_fit"),
        {{spectrumGraph, QStringLiteral("Fit of %1").arg(QFileInfo(fitResult.inputs.measuredFile).fileName())},
         {residualGraph, QStringLiteral("Residual (measured − model)")}});
    // Brings this window back to the front after the export dialog, whether or not anything was
    // written. An empty return leaves the message line as it was.
    raise();
    activateWindow();
    if (!written.isEmpty())
        showMessage(QStringLiteral("Wrote ") + written, false);
}

QWidget *FitResultWindow::createParameterTable()
{
    // With refits over the line data, their spread stands beside the noise's error.
    const bool lineData = fitResult.lineDataRuns > 0;
    // The additional column is inserted at index 2 and moves the two after it: Unit and Varied are
    // columns 2 and 3 without line data, 3 and 4 with it.
    const int shift = lineData ? 1 : 0;
    parameterTable = new QTableWidget(static_cast<int>(fitResult.parameters.size()), 4 + shift);
    if (lineData)
        parameterTable->setHorizontalHeaderLabels({QStringLiteral("Value"), QStringLiteral("± Noise"),
                                                   QStringLiteral("± Line data (%1 refits)").arg(fitResult.lineDataRuns),
                                                   QStringLiteral("Unit"), QStringLiteral("Varied")});
    else
        parameterTable->setHorizontalHeaderLabels(
            {QStringLiteral("Value"), QStringLiteral("± Error"), QStringLiteral("Unit"), QStringLiteral("Varied")});
    QStringList names;
    for (int row = 0; row < parameterTable->rowCount(); ++row) {
        const Fit::ParameterResult &parameter = fitResult.parameters[static_cast<std::size_t>(row)];
        names << QString::fromStdString(parameter.name);
        QString error;
        // The error cell of a fixed parameter stays empty, so that it is not confused with a
        // varied one whose error is NaN, which says "not determined".
        if (parameter.varied)
            error = std::isnan(parameter.error) ? QStringLiteral("not determined") : number(parameter.error, 3);
        // A value held by its bound says only where the bound is.
        const bool heldByBound = parameter.varied && parameter.atBound;
        parameterTable->setItem(row, 0, readOnlyItem(number(parameter.value) + (heldByBound ? QStringLiteral(" (at bound)") : QString())));
        // The item has to be in the table already, because item() returns null for a cell that was
        // never set.
        if (heldByBound)
            parameterTable->item(row, 0)->setForeground(QColor(0xb0, 0x00, 0x00));
        parameterTable->setItem(row, 1, readOnlyItem(error));
        // A missing spread is left blank rather than explained: a fixed parameter has none, and a
        // varied one may have come out as NaN.
        if (lineData)
            parameterTable->setItem(row, 2, readOnlyItem(parameter.varied && !std::isnan(parameter.errorLineData)
                                                             ? number(parameter.errorLineData, 3)
                                                             : QString()));
        parameterTable->setItem(row, 2 + shift, readOnlyItem(parameter.unit));
        parameterTable->setItem(row, 3 + shift,
                                readOnlyItem(parameter.varied ? QStringLiteral("yes") : QStringLiteral("fixed")));
    }
    parameterTable->setVerticalHeaderLabels(names);
    parameterTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    parameterTable->horizontalHeader()->setStretchLastSection(true);
    // Clicking or tabbing does not give the table the keyboard focus, so keys keep going to the
    // window's other controls.
    parameterTable->setFocusPolicy(Qt::NoFocus);
    return parameterTable;
}

QWidget *FitResultWindow::createCorrelationTable()
{
    const int size = static_cast<int>(fitResult.correlationNames.size());
    correlationTable = new QTableWidget(size, size);
    QStringList names;
    for (const std::string &name : fitResult.correlationNames)
        names << QString::fromStdString(name);
    correlationTable->setHorizontalHeaderLabels(names);
    correlationTable->setVerticalHeaderLabels(names);
    // The names set the size of the table, and the loops also stop where the matrix or one of its
    // rows ends. A short matrix leaves blank cells instead of being read past its end.
    for (int row = 0; row < size && row < static_cast<int>(fitResult.correlation.size()); ++row) {
        const std::vector<double> &values = fitResult.correlation[static_cast<std::size_t>(row)];
        for (int column = 0; column < size && column < static_cast<int>(values.size()); ++column) {
            const double r = values[static_cast<std::size_t>(column)];
            QTableWidgetItem *item = readOnlyItem(std::isnan(r) ? QStringLiteral("–") : QString::number(r, 'f', 2));
            // Strongly correlated pairs stand out: their errors are not independent.
            if (row != column && std::abs(r) > 0.9)
                item->setBackground(QColor(0xff, 0xd0, 0xd0));
            correlationTable->setItem(row, column, item);
        }
    }
    correlationTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    correlationTable->setFocusPolicy(Qt::NoFocus);
    // The whole matrix in view: a correlation is read against its row and
    // its column at once, which scrolling would hide.
    correlationTable->resizeColumnsToContents();
    correlationTable->resizeRowsToContents();
    // Many parameters (free populations) scroll rather than push the window
    // off a laptop screen.
    const int frame = 2 * correlationTable->frameWidth();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Headings, cells and frame added up, but at most half the screen's width and a third of its
    // height. On an available area of 1366 by 768 the minimum never exceeds 683 by 256.
    correlationTable->setMinimumSize(
        std::min(screen.width() / 2, correlationTable->verticalHeader()->sizeHint().width()
                                         + correlationTable->horizontalHeader()->length() + frame),
        std::min(screen.height() / 3, correlationTable->horizontalHeader()->sizeHint().height()
                                          + correlationTable->verticalHeader()->length() + frame));
    correlationTable->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    return correlationTable;
}

void FitResultWindow::saveReport()
{
    const QString chosen = chooseReportName(this, QStringLiteral("Save Fit Report"));
    // The window system may hand the focus to another window when the file
    // dialog closes; the next key belongs here.
    raise();
    activateWindow();
    if (chosen.isEmpty())
        return;
    const FitReportFiles files = fitReportFiles(chosen);
    // The table is tried only once the JSON report is written, so the message names the first file
    // that failed. Success is reported only when both are on disk.
    QString error = writeWhole(files.json, Fit::reportJson(fitResult));
    if (error.isEmpty())
        error = writeWhole(files.table, Fit::reportTable(fitResult));
    if (!error.isEmpty()) {
        showMessage(error, true);
        return;
    }
    showMessage(QStringLiteral("Saved %1 and %2").arg(files.json, files.table), false);
}

// Each parameter ends up applied, listed as left out with its reason, or passed over silently
// because the form has no use for it. Only the form's fields change; the stored result does not,
// so this can be repeated.
void FitResultWindow::applyToForm()
{
    QStringList applied;
    QStringList leftOut;
    const auto undetermined = [this](const std::string &name) {
        return std::find(fitResult.undetermined.begin(), fitResult.undetermined.end(), name)
               != fitResult.undetermined.end();
    };
    // With several species the first is the form's line list: its own
    // parameters go to the form, the others' have no field there.
    const std::string firstSpecies =
        fitResult.species.empty() ? std::string() : fitResult.species.front().name.toStdString() + '.';
    for (const Fit::ParameterResult &parameter : fitResult.parameters) {
        std::string formName = parameter.name;
        if (!firstSpecies.empty() && formName.compare(0, firstSpecies.size(), firstSpecies) == 0)
            formName.erase(0, firstSpecies.size());
        const bool formTakesIt = formName == "temperature" || instrumentField(form, formName);
        // A fixed instrument value leaves its field alone, but a fixed temperature is still
        // written to the form. Being fixed, it also passes the two checks below, which concern
        // varied parameters only.
        if (!formTakesIt || (!parameter.varied && formName != "temperature"))
            continue;
        // A value the data did not fix, or one held by a bound, is no
        // result: the form keeps what it had.
        if (parameter.varied && undetermined(parameter.name)) {
            leftOut << QString::fromStdString(parameter.name) + QStringLiteral(" (not determined)");
            continue;
        }
        if (parameter.varied && parameter.atBound) {
            leftOut << QString::fromStdString(parameter.name) + QStringLiteral(" (at a bound)");
            continue;
        }
        if (formName == "temperature") {
            const bool inElectronvolt = form->eVButton->isChecked();
            // Fits give kelvin, while the form may be set to electronvolts: about 11604.5 K is
            // written as 1 when eV is selected. The unit in the message follows the same button.
            const double value = inElectronvolt ? parameter.value / kelvinPerElectronvolt : parameter.value;
            // Temperatures are typed in the user's locale; the other fields
            // are read by the engine in the C form.
            QLocale locale;
            // Without this, 12000 could be written as "12,000" or "12.000", depending on the
            // locale.
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            form->temperatureEdit1->setText(locale.toString(value, 'g', 6));
            applied << QStringLiteral("Temperature 1 = %1 %2")
                           .arg(form->temperatureEdit1->text(), inElectronvolt ? QStringLiteral("eV") : QStringLiteral("K"));
            continue;
        }
        QLineEdit *field = instrumentField(form, formName);
        if (!field || !parameter.varied)
            continue;
        field->setText(number(parameter.value));
        applied << QString::fromStdString(parameter.name) + QStringLiteral(" = ") + number(parameter.value);
    }
    QString message = applied.isEmpty() ? QStringLiteral("Nothing was applied to the form.")
                                        : QStringLiteral("Applied to the form: ") + applied.join(QStringLiteral(", "));
    if (!leftOut.isEmpty())
        message += QStringLiteral("\nLeft out: ") + leftOut.join(QStringLiteral(", "));
    // One value left out is enough to show the whole message in the error colour, even when others
    // were applied.
    showMessage(message, !leftOut.isEmpty());
}

void FitResultWindow::showMessage(const QString &text, bool isError)
{
    // An ordinary message clears the style, or it would keep the red of an error shown before it.
    messageLabel->setStyleSheet(isError ? QStringLiteral("color: #b00000") : QString());
    messageLabel->setText(text);
}
