#pragma once

#include "Fit.h"
#include "FitResultWindow.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class FitJob;
class InputPanel;
class QCheckBox;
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

    // Start values come from the form and from Temperature 1.
    void loadFromForm();
    void setMeasuredFile(const QString &fileName);
    bool isRunning() const;

    // Modal file dialogs go through this, so that tests can answer them.
    using FileNameChooser = std::function<QString(QWidget *parent, const QString &caption)>;
    FileNameChooser chooseMeasuredFile;

    // Read by tests and by nothing else.
    const std::vector<ParameterRow> &parameterRows() const { return rows; }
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

signals:
    void resultWindowOpened(FitResultWindow *window);

public slots:
    void startFit();
    void cancelFit();
    // Closing the dialog stops a running fit.
    void reject() override;

private slots:
    void browseMeasuredFile();
    void showProgress(const Fit::Progress &progress);
    void fitFinished(const Fit::Result &result);
    void fitFailed(const QString &message);

private:
    QWidget *createSourceGroup();
    QWidget *createParameterGroup();
    QWidget *createProgressGroup();
    void setRunning(bool running);
    void showError(const QString &text);
    // Forgets what an earlier attempt showed.
    void clearStatus();
    // Builds the problem from the fields; throws Fit::Error or
    // MeasuredSpectrum::ReadError with a message naming the field.
    Fit::Problem problemFromFields() const;
    std::vector<Fit::Parameter> parametersFromFields() const;

    InputPanel *form;
    FitJob *job;
    std::vector<ParameterRow> rows;
    // Set when the user stops a fit; one that ends meanwhile opens no window.
    bool stopRequested = false;
    // A failure before the first iteration lies in the inputs, not the fit.
    bool iterated = false;
    QPointer<FitResultWindow> resultWindow;
};
