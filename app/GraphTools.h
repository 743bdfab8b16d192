#pragma once

#include "MeasuredSpectrum.h"
#include "PlotCurve.h"
#include "SpectrumSet.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class CalculationPanel;
class CompareGraph;
class DebugPanel;
class QAction;
class QMainWindow;
class QMenu;
class QSpinBox;
class QLabel;
class QToolBar;
class QWidget;

// What the main window offers around the panels' graphs: pictures and
// tables of them, the pointer readout, the comparison of the four
// temperatures and a measured spectrum drawn over every panel.
class GraphTools : public QObject
{
    Q_OBJECT

public:
    using FileChooser = std::function<QString(QWidget *parent, const QString &caption, const QString &filter)>;

    GraphTools(QMainWindow *window, const std::array<CalculationPanel *, 4> &panels, DebugPanel *log);

    // File entries go before `before`; the comparison into the window menu.
    void addMenuEntries(QMenu *fileMenu, QAction *before, QMenu *windowMenu);
    // Shows the readout of every graph under root in the status bar.
    void watchGraphs(QWidget *root);
    // After runs: overlays and the comparison follow the new spectra.
    void spectraChanged();

    void setFileChoosers(FileChooser open, FileChooser save);

    QWidget *comparisonWindow() const { return compareWindow; }
    CompareGraph *comparisonGraph() const;
    const MeasuredSpectrum::Spectrum *measuredSpectrum() const { return measured ? &*measured : nullptr; }
    // Every spectrum of the open measured file; the overlay shows one.
    const MeasuredSpectrum::SpectrumSet *measuredSpectra() const { return measuredSet ? &*measuredSet : nullptr; }

    // Steps through the spectra of a file that holds several; hidden otherwise.
    QToolBar *spectrumBar = nullptr;
    QSpinBox *spectrumSpin = nullptr;

    // What the measured overlay leaves out, and why; hidden when nothing.
    QLabel *overlayNotice = nullptr;

    QAction *openMeasuredAct;
    QAction *closeMeasuredAct;
    QAction *exportGraphsAct;
    QAction *exportCsvAct;
    QAction *compareAct;

signals:
    // Another measured file is drawn over the panels, or none (empty).
    void measuredFileChanged(const QString &fileName);

public slots:
    void openMeasuredSpectrum();
    void closeMeasuredSpectrum();
    // The response the fit dialog holds: the measured overlay is divided by
    // it, as the fit multiplies its model by it. Empty: none.
    void setResponseFile(const QString &fileName);
    void exportGraphs();
    void exportSpectraCsv();
    void compareTemperatures();
    // The overlay shows spectrum index (from 0) of the open file.
    void showMeasuredSpectrum(int index);

private:
    void showReadout(const QString &text);
    void confirmWritten(const QString &fileName);
    void updateOverlays();
    // The measured spectrum as drawn: divided by the response where one is set.
    PlotCurve measuredOverlay(QStringList &notices);
    void updateComparison();
    std::vector<PlotCurve> panelSpectra() const;
    bool anySpectrum() const;
    void log(const QString &method, const QString &text);

    QMainWindow *window;
    std::array<CalculationPanel *, 4> panels;
    DebugPanel *outputLog;
    FileChooser chooseOpenFileName;
    FileChooser chooseSaveFileName;
    std::optional<MeasuredSpectrum::Spectrum> measured;
    std::optional<MeasuredSpectrum::SpectrumSet> measuredSet;
    QString measuredLabel; // the spectrum's label when the file holds several
    QString responseFile;
    QPointer<QWidget> compareWindow;
    QPointer<CompareGraph> compareGraph;
    bool readoutShowing = false;
};
