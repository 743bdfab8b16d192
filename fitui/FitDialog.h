#pragma once

#include "Fit.h"
#include "FitResultWindow.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class FitJob;
class InputPanel;
class QCheckBox;
class QComboBox;
class QTableWidget;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

// Sets up a fit of the line list in the form to a measured spectrum, runs it
// off the GUI thread with live progress, and opens a result window for each
// fit that ends.
class FitDialog : public QDialog
{
    Q_OBJECT

public:
    FitDialog(InputPanel *form, QWidget *parent);
    ~FitDialog() override;

    // One row of the parameter table.
    struct ParameterRow
    {
        std::string name;
        QCheckBox *vary = nullptr;
        QLineEdit *start = nullptr;
        QLineEdit *lower = nullptr;
        QLineEdit *upper = nullptr;
    };

    // One row of the species table. The first is the form's line list: its
    // fields follow the parameter table and the Doppler mass above.
    struct SpeciesRow
    {
        QLineEdit *name = nullptr;
        QLineEdit *file = nullptr;
        QLineEdit *temperature = nullptr;
        QCheckBox *varyTemperature = nullptr;
        QLineEdit *mass = nullptr;
        QLineEdit *dopplerTemp = nullptr;
        QCheckBox *varyDopplerTemp = nullptr;
        QLineEdit *broadening = nullptr;
        QCheckBox *varyBroadening = nullptr;
        QComboBox *tie = nullptr; // "same temperature as"; empty for its own
        // A molecular list's T_vib; its temperature above is then T_rot.
        QLineEdit *vibrationalTemperature = nullptr;
        QCheckBox *varyVibrational = nullptr;
        QCheckBox *vibrationalTied = nullptr; // T_vib = T_rot
        QCheckBox *freePopulations = nullptr; // every v' its own population
    };

    // Start values come from the form and from Temperature 1.
    void loadFromForm();
    void setMeasuredFile(const QString &fileName);
    bool isRunning() const;

    // Modal file dialogs go through this, so that tests can answer them.
    using FileNameChooser = std::function<QString(QWidget *parent, const QString &caption)>;
    FileNameChooser chooseMeasuredFile;
    FileNameChooser chooseLineListFile;
    FileNameChooser chooseResponseFile;
    FileNameChooser chooseStarkTableFile;

    // A line list as one more species, its starts from the first row.
    void addSpecies(const QString &lineListFile);
    void removeSpecies(int index); // the first row stays
    // The response file in the field, trimmed; empty for none.
    QString responseFile() const;
    // The line lists of the species after the form's, as typed.
    QStringList otherSpeciesLineLists() const;

    // Read by tests and by nothing else.
    const std::vector<ParameterRow> &parameterRows() const { return rows; }
    const std::vector<SpeciesRow> &speciesRows() const { return species; }
    FitResultWindow *latestResultWindow() const { return resultWindow; }
    FitJob *fitJob() const { return job; }

    // The problem the fields describe, all but the measured spectrum: what
    // a fit of every spectrum in a file starts from. Throws as a fit would.
    Fit::Problem problemWithoutSpectrum() const;

    QLineEdit *measuredFileEdit = nullptr;
    QSpinBox *columnSpin = nullptr;
    QLineEdit *rangeBeginEdit = nullptr;
    QLineEdit *rangeEndEdit = nullptr;
    QCheckBox *robustCheck = nullptr;
    QLineEdit *dopplerMassEdit = nullptr;
    QLabel *progressLabel = nullptr;
    QProgressBar *busyBar = nullptr;
    QLabel *messageLabel = nullptr;
    QPushButton *fitButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *closeButton = nullptr;
    QTableWidget *speciesTable = nullptr;
    QPushButton *addSpeciesButton = nullptr;
    QPushButton *removeSpeciesButton = nullptr;
    QLineEdit *responseEdit = nullptr;
    QComboBox *weightsCombo = nullptr;
    QLineEdit *gainEdit = nullptr;
    QLineEdit *readNoiseEdit = nullptr;
    QLineEdit *exclusionsEdit = nullptr;
    QLineEdit *saturationEdit = nullptr;
    QSpinBox *lineDataRunsSpin = nullptr;
    QLineEdit *defaultLineUncertaintyEdit = nullptr;
    QSpinBox *seedSpin = nullptr;
    QLineEdit *pressureEdit = nullptr;
    QLineEdit *electronTemperatureEdit = nullptr;
    QLineEdit *starkTableEdit = nullptr;

signals:
    void resultWindowOpened(FitResultWindow *window);
    // The response field settled on another file (empty: none).
    void responseFileChanged(const QString &fileName);

public slots:
    void startFit();
    void cancelFit();
    // Closing the dialog stops a running fit.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void browseMeasuredFile();
    void browseLineList();
    void browseResponseFile();
    void browseStarkTable();
    void removeSelectedSpecies();
    void noteResponseFile();
    void showProgress(const Fit::Progress &progress);
    void fitFinished(const Fit::Result &result);
    void fitFailed(const QString &message);

private:
    QWidget *createSourceGroup();
    QWidget *createParameterGroup();
    QWidget *createProgressGroup();
    QWidget *createSpeciesGroup();
    QWidget *createLabGroup();
    QWidget *createPlasmaGroup();
    SpeciesRow addSpeciesRow(const QString &lineListFile);
    // The first row and the parameter table show the same values.
    void linkFirstSpecies();
    void refreshTies();
    // T_vib's cells only where the row's list is molecular.
    void refreshMolecularCells(const SpeciesRow &row, const QString &lineListFile);
    // Whether the first row's list, the form's, is molecular.
    bool firstListMolecular() const;
    void setRunning(bool running);
    void showError(const QString &text);
    // Forgets what an earlier attempt showed.
    void clearStatus();
    // Builds the problem from the fields; throws Fit::Error or
    // MeasuredSpectrum::ReadError with a message naming the field.
    Fit::Problem problemFromFields() const;
    std::vector<Fit::Parameter> parametersFromFields() const;
    // With a second row: the species and their parameters.
    void speciesFromFields(Fit::Problem &problem) const;
    // The form's molecular list alone: T_rot from the table, T_vib from its row.
    void molecularFromFields(Fit::Problem &problem) const;
    // Response, weights, exclusions, saturation and line data, read by the
    // runner's own builder.
    void labFromFields(Fit::Problem &problem) const;
    // Pressure, electron temperature and Stark table, read by the same builder.
    void plasmaFromFields(Fit::Problem &problem) const;

    InputPanel *form;
    FitJob *job;
    std::vector<ParameterRow> rows;
    std::vector<SpeciesRow> species;
    QString shownResponse; // the one responseFileChanged last announced
    // Set when the user stops a fit; one that ends meanwhile opens no window.
    bool stopRequested = false;
    // A failure before the first iteration lies in the inputs, not the fit.
    bool iterated = false;
    QPointer<FitResultWindow> resultWindow;
};
