/*
 * Draws and exports what surrounds the calculation panels' graphs, reading their points through
 * each panel's dataGraph(). A measured file is read into measuredSet, one spectrum of it is copied
 * to measured, and updateOverlays() scales that to the simulated curves, after dividing it by a
 * response file if one is set. The main window calls spectraChanged() after its runs, since the
 * overlay's scale and the comparison both depend on the simulated points. Status bar text has two
 * sources, the passing pointer readout and the confirmations of written files, and readoutShowing
 * tells which of them is up.
 */
#include "GraphTools.h"

#include "CalculationPanel.h"
#include "CompareGraph.h"
#include "CurveScaling.h"
#include "DataGraph.h"
#include "DebugPanel.h"
#include "ExportDialog.h"
#include "Fit.h"
#include "Graph.h"
#include "Response.h"
#include "SpectraTable.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QWindow>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// Only confirmWritten() passes this limit. A pointer readout is shown without one and stays until
// it is replaced or cleared.
constexpr int statusMessageMilliseconds = 10000;
// The same red as panel 2's colour in panelColour(). The two do not meet: this one is drawn over a
// panel's own graph, the other only in the comparison.
const QColor measuredColour(0xdd, 0x00, 0x00);

// Panel N keeps its colour in the comparison whichever panels have spectra.
QColor panelColour(int number)
{
    // Panel numbers start at 1, so panel 1 takes entry 0. The remainder keeps the index inside the
    // array: a panel 5 would give 4 % 4 = 0 and share panel 1's blue.
    static const std::array<QColor, 4> colours{QColor(0x00, 0x00, 0xff), QColor(0xdd, 0x00, 0x00),
                                               QColor(0x00, 0x96, 0x00), QColor(0xe0, 0x80, 0x00)};
    return colours[std::size_t(number - 1) % colours.size()];
}

// The default for chooseOpenFileName until setFileChoosers() replaces it. A cancelled dialog
// returns an empty string, which the caller takes as the sign to stop.
QString askOpenFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString askSaveFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

const Graph *graphOf(const CalculationPanel *panel)
{
    return panel->dataGraph()->graph;
}

// Counts the spectra of a file from 1 and shows each by its label:
// "Spectrum 3:1 of 35", "Column 3 (2 of 4)". A label or a number may be typed.
class SpectrumSpinBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

    // Switches the box to another file's spectra and selects the first. Signals are blocked
    // meanwhile, because valueChanged leads to showMeasuredSpectrum(): the caller draws the first
    // spectrum itself, and a step back from value 3 to 1 would otherwise draw it an extra time.
    void setLabels(QStringList newLabels)
    {
        labels = std::move(newLabels);
        const QSignalBlocker quiet(this);
        // An empty list still gives the range 1 to 1, with the plain number as its text.
        setRange(1, std::max<int>(1, int(labels.size())));
        setValue(1);
        // Written outright, so the field shows the new file's label also when the value was 1
        // before and stays 1.
        lineEdit()->setText(textFromValue(1));
        // The size hint reads only the first 18 characters of a value.
        QString longest;
        for (int value = 1; value <= labels.size(); ++value)
            if (const QString text = textFromValue(value); text.size() > longest.size())
                longest = text;
        // Adds the width of whatever goes beyond the 18 characters the hint has counted. "Spectrum
        // 3:1 of 35" has exactly 18 and adds nothing; "Spectrum 12:1 of 35" has 19 and adds the
        // width of its last character.
        const QFontMetrics metrics(font());
        setMinimumWidth(sizeHint().width() + metrics.horizontalAdvance(longest)
                        - metrics.horizontalAdvance(longest.left(18)));
        updateGeometry();
    }

protected:
    // A colon in the label decides the wording: "3:1" is shown as a spectrum, a bare "3" as a
    // column. find() takes these texts apart again, so a change of wording here needs the same
    // change there.
    QString textFromValue(int value) const override
    {
        // Before the first setLabels() there are no labels at all, and the value is shown as a
        // bare number.
        if (value < 1 || value > labels.size())
            return QString::number(value);
        // A text column's label is its number in the file, not its place.
        const QString &label = labels[value - 1];
        if (!label.contains(QLatin1Char(':')))
            return QStringLiteral("Column %1 (%2 of %3)").arg(label).arg(value).arg(labels.size());
        return QStringLiteral("Spectrum %1 of %2").arg(label).arg(labels.size());
    }

    // Text that names no spectrum yields the current value, so an unfinished entry leaves the
    // selection where it is.
    int valueFromText(const QString &text) const override { return find(text).value_or(value()); }

    // Never answers Invalid, since that would refuse the keystroke. A half-typed label has to pass
    // through states that match nothing yet.
    QValidator::State validate(QString &text, int &) const override
    {
        return find(text) ? QValidator::Acceptable : QValidator::Intermediate;
    }

private:
    // Reduces typed or displayed text to a bare label and returns its value, counted from 1.
    // "Column 3 (2 of 4)" loses its prefix, then everything from " (" on, and leaves "3"; with the
    // labels 1, 3, 4 and 5 that is index 1, so value 2.
    std::optional<int> find(QString text) const
    {
        text = text.trimmed();
        for (const QLatin1String prefix : {QLatin1String("Spectrum "), QLatin1String("Column ")})
            if (text.startsWith(prefix, Qt::CaseInsensitive))
                text = text.mid(prefix.size()).trimmed();
        for (const QLatin1String end : {QLatin1String(" ("), QLatin1String(" of ")})
            if (const qsizetype at = text.indexOf(end); at >= 0)
                text = text.left(at).trimmed();
        // Labels go before places. In a file whose columns are labelled 2, 3 and 4, typing 3
        // selects the column labelled 3, which is the second place, not the third.
        const qsizetype at = labels.indexOf(text);
        if (at >= 0)
            return int(at) + 1;
        bool isNumber = false;
        // Reached only when no label matches. With the labels 1:1 and 1:2, typing 2 selects the
        // second spectrum, while 3 lies past the end and finds nothing.
        const int number = text.toInt(&isNumber);
        if (isNumber && number >= 1 && number <= labels.size())
            return number;
        return std::nullopt;
    }

    // The label at index i belongs to the box's value i + 1.
    QStringList labels;
};

} // namespace

GraphTools::GraphTools(QMainWindow *window, const std::array<CalculationPanel *, 4> &panels, DebugPanel *log)
    : QObject(window)
    , window(window)
    , panels(panels)
    , outputLog(log)
    , chooseOpenFileName(askOpenFileName)
    , chooseSaveFileName(askSaveFileName)
{
    // The slots take no argument, so the checked state that triggered carries is dropped.
    const auto makeAction = [this](const QString &text, const QString &tip, void (GraphTools::*slot)()) {
        auto *action = new QAction(text, this);
        action->setStatusTip(tip);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    openMeasuredAct = makeAction(QStringLiteral("Open Measured Spectrum..."),
                                 QStringLiteral("Draw a measured spectrum over every panel's spectrum"),
                                 &GraphTools::openMeasuredSpectrum);
    openMeasuredAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    closeMeasuredAct = makeAction(QStringLiteral("Close Measured Spectrum"),
                                  QStringLiteral("Remove the measured spectrum from the panels"),
                                  &GraphTools::closeMeasuredSpectrum);
    // Opening a file enables this entry and closing the file disables it again, so it can be used
    // only while there is something to close.
    closeMeasuredAct->setEnabled(false);
    // What the overlay could not show stays in sight until it changes, beside
    // the readout that comes and goes.
    overlayNotice = new QLabel;
    overlayNotice->setObjectName(QStringLiteral("overlayNotice"));
    overlayNotice->setStyleSheet(QStringLiteral("color: #b00000"));
    overlayNotice->setWordWrap(true);
    overlayNotice->hide();
    // A permanent widget stands beside the temporary messages of showReadout() and
    // confirmWritten() instead of being covered by them.
    window->statusBar()->addPermanentWidget(overlayNotice, 1);
    exportGraphsAct = makeAction(QStringLiteral("Export Graphs..."),
                                 QStringLiteral("Save the four panels' graphs as one picture"),
                                 &GraphTools::exportGraphs);
    exportCsvAct = makeAction(QStringLiteral("Export Spectra as CSV..."),
                              QStringLiteral("Save the panels' spectra as comma-separated text"),
                              &GraphTools::exportSpectraCsv);
    compareAct = makeAction(QStringLiteral("Compare Temperatures"),
                            QStringLiteral("Show the panels' spectra together in one graph"),
                            &GraphTools::compareTemperatures);

    // openMeasuredSpectrum() casts the QSpinBox pointer back to SpectrumSpinBox to set the labels.
    // That cast is valid only as long as this very type is created here.
    spectrumSpin = new SpectrumSpinBox;
    spectrumSpin->setObjectName(QStringLiteral("measuredSpectrumSpin"));
    spectrumSpin->setToolTip(QStringLiteral("Which spectrum of the measured file is drawn over the panels"));
    // With tracking on, typing 12 would first draw spectrum 1. Without it the value changes when
    // the entry is finished or stepped.
    spectrumSpin->setKeyboardTracking(false);
    spectrumBar = new QToolBar(QStringLiteral("Measured Spectrum"), window);
    spectrumBar->setObjectName(QStringLiteral("measuredSpectrumBar"));
    spectrumBar->addWidget(new QLabel(QStringLiteral("Measured: ")));
    spectrumBar->addWidget(spectrumSpin);
    window->addToolBar(spectrumBar);
    spectrumBar->hide();
    // The box counts from 1, showMeasuredSpectrum() from 0.
    connect(spectrumSpin, &QSpinBox::valueChanged, this, [this](int value) { showMeasuredSpectrum(value - 1); });

    // A dialog opening over a graph takes the pointer without a leave
    // event: the readout would stay behind.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        // Only a readout is cleared. A confirmation has set readoutShowing to false and survives
        // the change of focus that a closing dialog brings.
        if (readoutShowing)
            showReadout(QString());
    });
}

// Each insertion lands directly above the given action, so the entries end up in the order of
// these calls: open, close, separator, the two exports, separator, and then that action.
void GraphTools::addMenuEntries(QMenu *fileMenu, QAction *before, QMenu *windowMenu)
{
    fileMenu->insertAction(before, openMeasuredAct);
    fileMenu->insertAction(before, closeMeasuredAct);
    fileMenu->insertSeparator(before);
    fileMenu->insertAction(before, exportGraphsAct);
    fileMenu->insertAction(before, exportCsvAct);
    fileMenu->insertSeparator(before);
    windowMenu->addAction(compareAct);
}

// Both functions are called without a check, so both have to be callable. They report a cancelled
// choice by returning an empty name.
void GraphTools::setFileChoosers(FileChooser open, FileChooser save)
{
    chooseOpenFileName = std::move(open);
    chooseSaveFileName = std::move(save);
}

// Connects the graphs that exist below root at the time of the call; root itself and graphs added
// later are not included. The unique connections make a second call on the same root harmless.
void GraphTools::watchGraphs(QWidget *root)
{
    for (Graph *graph : root->findChildren<Graph *>())
        connect(graph, &Graph::pointerReadout, this, &GraphTools::showReadout, Qt::UniqueConnection);
    for (DataGraph *frame : root->findChildren<DataGraph *>())
        connect(frame, &DataGraph::pictureWritten, this, &GraphTools::confirmWritten, Qt::UniqueConnection);
}

// The text has no time limit: it stays until the pointer's next readout or until an empty text
// clears it.
void GraphTools::showReadout(const QString &text)
{
    readoutShowing = !text.isEmpty();
    if (text.isEmpty())
        window->statusBar()->clearMessage();
    else
        window->statusBar()->showMessage(text);
}

void GraphTools::confirmWritten(const QString &fileName)
{
    // The message is no longer a readout, so the focus handler in the constructor must not wipe it
    // when the file dialog closes.
    readoutShowing = false;
    window->statusBar()->showMessage(QStringLiteral("Wrote ") + fileName, statusMessageMilliseconds);
}

void GraphTools::log(const QString &method, const QString &text)
{
    outputLog->debugMessage(QStringLiteral("GraphTools::") + method + QStringLiteral("() -> ") + text);
}

// Both steps start from the panels' present points, so this belongs after the last panel of a run,
// not after each one.
void GraphTools::spectraChanged()
{
    updateOverlays();
    updateComparison();
}

// A single point counts as a spectrum here, whereas updateOverlays() needs two before it can fit a
// scale.
bool GraphTools::anySpectrum() const
{
    return std::any_of(panels.begin(), panels.end(),
                       [](const CalculationPanel *panel) { return graphOf(panel)->pointCount() > 0; });
}

// Reads and checks the chosen file in a local set and only then replaces the open one. After a
// ReadError the previous file, its overlay and its labels are all still in place.
void GraphTools::openMeasuredSpectrum()
{
    const QString caption = QStringLiteral("Open Measured Spectrum");
    const QString fileName = chooseOpenFileName(window, caption, MeasuredSpectrum::fileDialogFilter());
    if (fileName.isEmpty())
        return;
    MeasuredSpectrum::SetOptions options;
    options.leastPoints = MeasuredSpectrum::minimumPointsToDraw;
    try {
        MeasuredSpectrum::SpectrumSet set = MeasuredSpectrum::readSet(fileName, options);
        const QString displayName = QFileInfo(fileName).fileName();
        // Wavelengths are what the panels are drawn against.
        if (set.axis == MeasuredSpectrum::AxisKind::Pixel)
            throw MeasuredSpectrum::ReadError(
                QStringLiteral("%1 carries no wavelength calibration: its axis is in pixels").arg(displayName).toStdString());
        if (set.x.size() < std::size_t(MeasuredSpectrum::minimumPointsToDraw))
            throw MeasuredSpectrum::ReadError(QStringLiteral("%1 holds %2 data points; a curve needs at least %3")
                                                  .arg(displayName)
                                                  .arg(set.x.size())
                                                  .arg(MeasuredSpectrum::minimumPointsToDraw)
                                                  .toStdString());
        // The point of no return: both checks that can throw lie above it.
        measuredSet = std::move(set);
    } catch (const MeasuredSpectrum::ReadError &error) {
        const QString message = QString::fromStdString(error.what());
        log(QStringLiteral("openMeasuredSpectrum"), message);
        QMessageBox::warning(window, caption, message);
        return;
    }
    closeMeasuredAct->setEnabled(true);
    log(QStringLiteral("openMeasuredSpectrum"),
        QStringLiteral("%1: %2 points, %3 to %4 nm")
            .arg(fileName)
            .arg(measuredSet->x.size())
            .arg(measuredSet->x.front())
            .arg(measuredSet->x.back()));
    const std::size_t count = measuredSet->spectra.size();
    if (count > 1)
        log(QStringLiteral("openMeasuredSpectrum"), QStringLiteral("%1 holds %2 spectra (%3)")
                                                        .arg(QFileInfo(fileName).fileName())
                                                        .arg(count)
                                                        .arg(measuredSet->format));
    QStringList labels;
    for (const MeasuredSpectrum::LabelledSpectrum &spectrum : measuredSet->spectra)
        labels << spectrum.label;
    // Setting the labels sends no signal, so the first spectrum is drawn by the explicit call
    // below.
    static_cast<SpectrumSpinBox *>(spectrumSpin)->setLabels(labels);
    spectrumBar->setVisible(count > 1);
    showMeasuredSpectrum(0);
    // Sent after the overlay has been updated, so that a receiver asking for measuredSpectrum()
    // gets the new file's spectrum and not the previous one.
    emit measuredFileChanged(fileName);
}

// An index outside the file, or a call with no file open, is ignored and leaves the present
// overlay alone. With three spectra, 0 to 2 are accepted.
void GraphTools::showMeasuredSpectrum(int index)
{
    if (!measuredSet || index < 0 || std::size_t(index) >= measuredSet->spectra.size())
        return;
    measured = measuredSet->spectrum(std::size_t(index));
    // A file with one spectrum gets no label, so the curve is named by the file alone.
    measuredLabel = measuredSet->spectra.size() > 1 ? measuredSet->spectra[std::size_t(index)].label : QString();
    updateOverlays();
}

// The spectrum is dropped before updateOverlays(), which then finds nothing to draw and clears the
// panels. The response file is kept and applies to the next measured file as well.
void GraphTools::closeMeasuredSpectrum()
{
    measured.reset();
    measuredSet.reset();
    measuredLabel.clear();
    spectrumBar->hide();
    closeMeasuredAct->setEnabled(false);
    updateOverlays();
    emit measuredFileChanged(QString());
}

void GraphTools::setResponseFile(const QString &fileName)
{
    // The same name again causes no redraw. The file's contents are read anew at the next update
    // of the overlay, whatever causes that.
    if (fileName == responseFile)
        return;
    responseFile = fileName;
    updateOverlays();
}

// Needs an open spectrum, since measured is read without a check. A response that cannot be
// applied does not stop the drawing: the undivided curve is returned, and the reason goes to the
// log and into notices.
PlotCurve GraphTools::measuredOverlay(QStringList &notices)
{
    const QString name = QFileInfo(measured->fileName).fileName()
                         + (measuredLabel.isEmpty() ? QString() : QStringLiteral(", ") + measuredLabel);
    PlotCurve plain{QStringLiteral("Measured (%1)").arg(name), measuredColour, measured->x, measured->y};
    if (responseFile.isEmpty())
        return plain;
    const QString responseName = QFileInfo(responseFile).fileName();
    // Only the part the response covers can be corrected.
    try {
        // Used only for the range it covers; the values to divide by come from Fit::responseAt()
        // below.
        const MeasuredSpectrum::Spectrum curve = MeasuredSpectrum::read(responseFile, 2, 2);
        PlotCurve corrected{QStringLiteral("Measured (%1) ÷ response (%2)").arg(name, responseName), measuredColour,
                            {}, {}};
        std::vector<double> y;
        // Both ends of the range are included. With a response from 300 to 800 nm and a
        // measurement from 250 to 900 nm, the points from 300 to 800 nm remain.
        for (std::size_t i = 0; i < measured->x.size(); ++i) {
            if (measured->x[i] >= curve.x.front() && measured->x[i] <= curve.x.back()) {
                corrected.x.push_back(measured->x[i]);
                y.push_back(measured->y[i]);
            }
        }
        // One point makes no curve. The error goes to the handler below, which draws the whole
        // spectrum undivided and quotes the two ranges.
        if (corrected.x.size() < 2)
            throw Fit::InputError(QStringLiteral("the response %1 covers %2 to %3 nm, the measured spectrum %4 to %5 nm")
                                      .arg(responseName)
                                      .arg(curve.x.front())
                                      .arg(curve.x.back())
                                      .arg(measured->x.front())
                                      .arg(measured->x.back())
                                      .toStdString());
        const std::vector<double> r = Fit::responseAt(responseFile, corrected.x, corrected.x.front(), corrected.x.back());
        // The kept wavelengths, y and r run in step by index. A measured 10 at a response of 0.5
        // is drawn as 20.
        for (std::size_t i = 0; i < y.size(); ++i)
            corrected.y.push_back(y[i] / r[i]);
        if (corrected.x.size() < measured->x.size())
            notices << QStringLiteral("The measured spectrum is drawn from %1 to %2 nm only: the response %3 "
                                      "covers no more of it.")
                           .arg(corrected.x.front())
                           .arg(corrected.x.back())
                           .arg(responseName);
        return corrected;
    } catch (const std::exception &error) {
        const QString reason = QString::fromUtf8(error.what());
        log(QStringLiteral("updateOverlays"), QStringLiteral("measured spectrum drawn without the response: %1").arg(reason));
        notices << QStringLiteral("The measured spectrum is drawn without dividing by the response: %1").arg(reason);
        return plain;
    }
}

// Rebuilds the overlay of all panels from the present state, so it can be called after any change.
// A panel ends up cleared, set apart because the wavelengths do not overlap, or drawn with its own
// scale and offset; what was left out is gathered into one notice.
void GraphTools::updateOverlays()
{
    QStringList notices;
    // Without a measured spectrum the curve is empty and the loop only clears the panels.
    const PlotCurve overlay = measured ? measuredOverlay(notices) : PlotCurve{};
    QStringList apart;
    QStringList inverted;
    for (CalculationPanel *panel : panels) {
        Graph *graph = panel->dataGraph()->graph;
        if (!measured || graph->pointCount() < 2) {
            graph->setOwnCurveLabel(QString());
            graph->setExtraCurves({});
            continue;
        }
        // Scale and offset are found for each panel separately, because each shows another
        // simulated curve. With a scale of 2 and an offset of 5, a measured 100 is drawn at 205.
        const CurveScaling::Fit fit = CurveScaling::fit(graph->xData(), graph->yData(), overlay.x, overlay.y);
        if (!fit.valid) {
            log(QStringLiteral("updateOverlays"),
                QStringLiteral("the measured spectrum does not overlap panel %1's wavelengths").arg(panel->panelNumber));
            apart << QString::number(panel->panelNumber);
            graph->setExtraCurves({});
            continue;
        }
        log(QStringLiteral("updateOverlays"), QStringLiteral("panel %1: measured × %2 + %3 over %4 points")
                                                  .arg(panel->panelNumber)
                                                  .arg(fit.scale, 0, 'g', 6)
                                                  .arg(fit.offset, 0, 'g', 6)
                                                  .arg(fit.points));
        // Only noted here for the message: the curve is still drawn on this panel.
        if (fit.onlyNegativeFits)
            inverted << QString::number(panel->panelNumber);
        graph->setOwnCurveLabel(QStringLiteral("Simulated"));
        // Its peaks stay in view: a measured line cut off at the top cannot
        // be compared with the simulated one.
        graph->setExtraCurves({{overlay.label, overlay.colour, overlay.x, CurveScaling::apply(fit, overlay.y)}}, true);
    }
    // The check for an empty curve protects front() and back(), which need at least one point.
    if (!apart.isEmpty() && !overlay.x.empty())
        notices << QStringLiteral("The measured spectrum (%1 to %2 nm) is not drawn on panel %3: it lies outside "
                                  "the simulated wavelengths.")
                       .arg(overlay.x.front())
                       .arg(overlay.x.back())
                       .arg(apart.join(QStringLiteral(", ")));
    if (!inverted.isEmpty())
        notices << QStringLiteral("On panel %1 the measured spectrum does not follow the simulated one: only a "
                                  "negative scale would fit. It is drawn upright, spread like the simulation.")
                       .arg(inverted.join(QStringLiteral(", ")));
    for (const QString &notice : std::as_const(notices))
        log(QStringLiteral("updateOverlays"), notice);
    // With no notices the text becomes empty and the label hides, which also removes what an
    // earlier update said.
    overlayNotice->setText(notices.join(QLatin1Char(' ')));
    overlayNotice->setToolTip(overlayNotice->text());
    overlayNotice->setVisible(!notices.isEmpty());
}

// The curves come in panel order without gaps for empty panels. If only panels 1 and 3 have
// spectra the list holds two curves, and the second still carries panel 3's number and colour.
std::vector<PlotCurve> GraphTools::panelSpectra() const
{
    std::vector<PlotCurve> spectra;
    for (const CalculationPanel *panel : panels) {
        const Graph *graph = graphOf(panel);
        if (graph->pointCount() == 0)
            continue;
        spectra.push_back({QStringLiteral("Panel %1: %2 K").arg(panel->panelNumber).arg(panel->shownTemperature()),
                           panelColour(panel->panelNumber), graph->xData(), graph->yData()});
    }
    return spectra;
}

// Builds the window at the first call and afterwards refreshes it and brings it forward.
void GraphTools::compareTemperatures()
{
    if (!anySpectrum()) {
        QMessageBox::information(window, QStringLiteral("Compare Temperatures"),
                                 QStringLiteral("No panel shows a spectrum yet: run a simulation first."));
        return;
    }
    // Closing the window deletes it, which sets this guarded pointer and the one to its graph back
    // to null. The next call then builds both anew.
    if (!compareWindow) {
        // A tool window of the main window: it stays above it and closes
        // with it.
        compareWindow = new QWidget(window, Qt::Tool);
        compareWindow->setAttribute(Qt::WA_DeleteOnClose);
        compareWindow->setWindowTitle(QStringLiteral("Compare Temperatures"));
        auto *layout = new QVBoxLayout(compareWindow);
        compareGraph = new CompareGraph(compareWindow);
        layout->addWidget(compareGraph);
        compareWindow->resize(WindowPlacement::fittedSize(compareWindow, QSize(900, 600)));
        WindowPlacement::makeListed(compareWindow);
        // Has to come after the graph is in the window, since only graphs already below it are
        // connected.
        watchGraphs(compareWindow);
    }
    updateComparison();
    compareWindow->show();
    compareWindow->raise();
    compareWindow->activateWindow();
}

// Does nothing while the comparison is closed, so callers need not ask whether it is open.
void GraphTools::updateComparison()
{
    if (compareGraph)
        compareGraph->setSpectra(panelSpectra());
}

// Takes all four panels, those without a spectrum included. An empty name from the dialog means
// nothing is reported.
void GraphTools::exportGraphs()
{
    std::vector<GraphExport::Picture> pictures;
    for (const CalculationPanel *panel : panels)
        pictures.push_back({graphOf(panel), panel->dataGraph()->captionText()});
    const QString written =
        ExportDialog::exportPictures(window, QStringLiteral("Export Graphs"), QStringLiteral("graphs"), pictures);
    if (!written.isEmpty()) {
        log(QStringLiteral("exportGraphs"), QStringLiteral("Wrote ") + written);
        confirmWritten(written);
    }
}

void GraphTools::exportSpectraCsv()
{
    const QString caption = QStringLiteral("Export Spectra as CSV");
    if (!anySpectrum()) {
        QMessageBox::information(window, caption, QStringLiteral("No panel shows a spectrum yet: run a simulation first."));
        return;
    }
    QString fileName = chooseSaveFileName(window, caption, QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (fileName.isEmpty())
        return;
    // "spectra" becomes "spectra.csv", while "spectra.txt" keeps the ending the user gave it.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".csv");

    std::vector<SpectraTable::Column> columns;
    for (const CalculationPanel *panel : panels) {
        const Graph *graph = graphOf(panel);
        // Panels without points get no column. Panel 2 at 3000 K is headed "panel2_3000K".
        if (graph->pointCount() > 0)
            columns.push_back({QStringLiteral("panel%1_%2K").arg(panel->panelNumber).arg(panel->shownTemperature()),
                               graph->xData(), graph->yData()});
    }
    const SpectraTable::Written written = SpectraTable::write(fileName, columns);
    // Files and error are looked at separately, so if both are set the log names what was written
    // as well as what failed.
    if (!written.files.isEmpty())
        log(QStringLiteral("exportSpectraCsv"), QStringLiteral("Wrote ") + written.files.join(QStringLiteral(", ")));
    if (!written.error.isEmpty()) {
        log(QStringLiteral("exportSpectraCsv"), written.error);
        QMessageBox::warning(window, caption, written.error);
    }
}

// Null until the comparison is first opened, and again after it is closed.
CompareGraph *GraphTools::comparisonGraph() const
{
    return compareGraph.data();
}
