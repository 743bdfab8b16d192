#pragma once

#include "AsdExport.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

// How the import dialog asks the user for files and for leave to replace
// one; tests answer in place of the file dialogs and message boxes.
struct ImportFileChoosers
{
    std::function<QString(QWidget *parent, const QString &folder)> chooseExport;
    std::function<QString(QWidget *parent, const QString &suggestion)> chooseOutput;
    std::function<bool(QWidget *parent, const QString &path)> confirmReplace;
};

ImportFileChoosers standardFileChoosers();

// Turns a NIST ASD lines export into a line-list file: the user picks the
// export, one of the spectra found in it, a wavelength range and the file
// to write. The dialog closes only when the file is written; problems are
// shown inside it.
class NistImportDialog : public QDialog
{
    Q_OBJECT

public:
    NistImportDialog(QWidget *parent, ImportFileChoosers choosers);
    ~NistImportDialog() override;

    // After the dialog was accepted.
    const QString &writtenFile() const { return writtenPath; }
    const QString &summary() const { return importSummary; }

private slots:
    void browseExport();
    void browseOutput();
    void spectrumChosen();
    void importLines();
    void updateImportButton();

private:
    void loadExport(const QString &path);
    void showProblem(const QString &text);
    QString suggestedOutput() const;
    std::optional<double> rangeLimit(QLineEdit *edit, const QString &what, bool &valid);

    ImportFileChoosers choosers;
    std::optional<nist::AsdExport> source;
    QString lastSuggestion;
    QString confirmedOutput; // replacing this file was already agreed in the save dialog

    QLineEdit *exportEdit;
    QPushButton *exportButton;
    QComboBox *spectrumBox;
    QLineEdit *minEdit;
    QLineEdit *maxEdit;
    QLineEdit *outputEdit;
    QPushButton *outputButton;
    QLabel *problemLabel;
    QDialogButtonBox *buttons;
    QPushButton *importButton;

    QString writtenPath;
    QString importSummary;
};
