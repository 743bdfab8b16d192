/*
 * Lets the user choose a NIST export, one of its spectra, a wavelength range and a target file,
 * and writes the line list from them. Browsing leads to loadExport, which replaces source; the
 * Import button, the suggested file name and importLines all depend on that optional being set. A
 * newly chosen spectrum may rename the suggested output, and changes to the output field refresh
 * the button. importLines reads the widgets afresh, checks the range and then the target, and
 * accepts the dialog only after the file is written. Refusals and import errors go through
 * showProblem and leave the dialog open for another try.
 */
#include "NistImportDialog.h"

#include "ImportError.h"
#include "LineListImport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The widgets may come in without a parent: the layout hands them to the row, which then owns
// them. The zero margins keep a composite row aligned with the form's single-widget rows.
QWidget *rowOf(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return row;
}

QLineEdit *limitEdit(const QString &name, const QString &placeholder)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setMaximumWidth(120);
    return edit;
}

} // namespace

// Both file choosers return an empty string when the user cancels, which browseExport and
// browseOutput take as "change nothing". confirmReplace is true for Yes alone, so closing the
// question box counts as No.
ImportFileChoosers standardFileChoosers()
{
    ImportFileChoosers choosers;
    choosers.chooseExport = [](QWidget *parent, const QString &folder) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Open NIST ASD Lines Export"), folder,
                                            QStringLiteral("NIST ASD exports (*.tsv *.txt *.csv);;All files (*)"));
    };
    choosers.chooseOutput = [](QWidget *parent, const QString &suggestion) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Line List"), suggestion,
                                            QStringLiteral("Line lists (*.csv);;All files (*)"));
    };
    choosers.confirmReplace = [](QWidget *parent, const QString &path) {
        return QMessageBox::question(parent, QStringLiteral("Replace File?"),
                                     QStringLiteral("The file %1 exists. Replace it with the imported lines?")
                                         .arg(QDir::toNativeSeparators(path)))
               == QMessageBox::Yes;
    };
    return choosers;
}

NistImportDialog::NistImportDialog(QWidget *parent, ImportFileChoosers fileChoosers)
    : QDialog(parent), choosers(std::move(fileChoosers))
{
    setWindowTitle(QStringLiteral("Import NIST Line List"));

    exportEdit = new QLineEdit;
    exportEdit->setObjectName(QStringLiteral("exportEdit"));
    exportEdit->setReadOnly(true);
    exportEdit->setMinimumWidth(360);
    exportButton = new QPushButton(QStringLiteral("Browse..."));
    exportButton->setObjectName(QStringLiteral("exportButton"));

    spectrumBox = new QComboBox;
    spectrumBox->setObjectName(QStringLiteral("spectrumBox"));
    spectrumBox->setEnabled(false);

    minEdit = limitEdit(QStringLiteral("minEdit"), QStringLiteral("no limit"));
    maxEdit = limitEdit(QStringLiteral("maxEdit"), QStringLiteral("no limit"));

    outputEdit = new QLineEdit;
    outputEdit->setObjectName(QStringLiteral("outputEdit"));
    outputButton = new QPushButton(QStringLiteral("Browse..."));
    outputButton->setObjectName(QStringLiteral("outputButton"));

    problemLabel = new QLabel;
    problemLabel->setObjectName(QStringLiteral("problemLabel"));
    problemLabel->setWordWrap(true);
    // Messages quote file names and typed text, so characters such as < must appear as they are
    // and not be read as rich text.
    problemLabel->setTextFormat(Qt::PlainText);
    problemLabel->setStyleSheet(QStringLiteral("color: #b00020"));
    problemLabel->hide();

    buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    importButton = buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setEnabled(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("NIST ASD export:"), rowOf({exportEdit, exportButton}));
    form->addRow(QStringLiteral("Spectrum:"), spectrumBox);
    QWidget *rangeRow = rowOf({minEdit, new QLabel(QStringLiteral("to")), maxEdit});
    // The cast holds because rowOf gives its row a QHBoxLayout. The stretch takes the spare width,
    // so the two short limit fields stay together at the left.
    static_cast<QHBoxLayout *>(rangeRow->layout())->addStretch();
    form->addRow(QStringLiteral("Wavelength range [nm]:"), rangeRow);
    form->addRow(QStringLiteral("Save line list as:"), rowOf({outputEdit, outputButton}));
    auto *note = new QLabel(QStringLiteral("Vacuum wavelengths from 200 nm up are converted to air."));
    note->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    // Never smaller than the rows and the message need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(problemLabel);
    layout->addStretch();
    layout->addWidget(buttons);

    exportButton->setFocus();

    connect(exportButton, &QPushButton::clicked, this, &NistImportDialog::browseExport);
    connect(outputButton, &QPushButton::clicked, this, &NistImportDialog::browseOutput);
    connect(spectrumBox, &QComboBox::currentIndexChanged, this, &NistImportDialog::spectrumChosen);
    connect(outputEdit, &QLineEdit::textChanged, this, &NistImportDialog::updateImportButton);
    // Import has the accept role but leads to importLines and not to QDialog::accept; otherwise
    // the dialog would close before the file was written, or after a failure.
    connect(buttons, &QDialogButtonBox::accepted, this, &NistImportDialog::importLines);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

NistImportDialog::~NistImportDialog() = default;

void NistImportDialog::browseExport()
{
    // Browsing again starts beside the export that is already loaded, and the first time in the
    // working directory.
    const QString folder = source ? QFileInfo(source->path()).absolutePath() : QDir::currentPath();
    const QString path = choosers.chooseExport(this, folder);
    if (!path.isEmpty())
        loadExport(path);
}

void NistImportDialog::loadExport(const QString &path)
{
    exportEdit->setText(QDir::toNativeSeparators(path));
    spectrumBox->clear();
    // The old export goes before the new one is read, so a failed read leaves no source and Import
    // stays disabled instead of working on the earlier file under the new file's name.
    source.reset();
    try {
        source = nist::AsdExport::fromFile(path);
    } catch (const nist::ImportError &error) {
        spectrumBox->setEnabled(false);
        showProblem(error.message());
        updateImportButton();
        return;
    }
    showProblem(QString());
    const QStringList spectra = source->spectra();
    // The placeholder carries empty data. importLines passes that on as an empty spectrum name,
    // and suggestedOutput falls back to the export's file name.
    if (spectra.isEmpty())
        spectrumBox->addItem(QStringLiteral("(the export's only spectrum)"), QString());
    for (const QString &name : spectra)
        spectrumBox->addItem(name, name);
    spectrumBox->setEnabled(spectra.size() > 1);
    spectrumChosen();
}

void NistImportDialog::spectrumChosen()
{
    if (!source)
        return;
    // A name the user typed or picked stays; only our own guess follows
    // the spectrum.
    if (outputEdit->text().isEmpty() || outputEdit->text() == lastSuggestion) {
        // Remembering the guess is what later tells it from a user's own name: if "Fe-I.csv" is
        // still in the field when Fe II is picked, it becomes "Fe-II.csv", but an edited name
        // differs from lastSuggestion and stays.
        lastSuggestion = suggestedOutput();
        outputEdit->setText(lastSuggestion);
    }
    updateImportButton();
}

// Needs source to be set. Spectrum "Fe I" of /data/iron.tsv gives /data/Fe-I.csv; with no spectrum
// name the result is /data/iron-lines.csv.
QString NistImportDialog::suggestedOutput() const
{
    QString name = spectrumBox->currentData().toString();
    if (name.isEmpty())
        name = QFileInfo(source->path()).completeBaseName() + QStringLiteral("-lines");
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QDir(QFileInfo(source->path()).absolutePath()).filePath(name + QStringLiteral(".csv"));
}

void NistImportDialog::browseOutput()
{
    const QString suggestion = outputEdit->text().isEmpty() && source ? suggestedOutput() : outputEdit->text();
    const QString path = choosers.chooseOutput(this, suggestion);
    if (path.isEmpty())
        return;
    // Kept as an absolute path because importLines compares it with the absolute form of the
    // field. If the field is edited to name another existing file, the two differ and the user is
    // asked again.
    confirmedOutput = QFileInfo(path).absoluteFilePath();
    outputEdit->setText(path);
}

void NistImportDialog::updateImportButton()
{
    importButton->setEnabled(source.has_value() && !outputEdit->text().trimmed().isEmpty());
}

void NistImportDialog::showProblem(const QString &text)
{
    problemLabel->setText(text);
    problemLabel->setVisible(!text.isEmpty());
    // The message takes room of its own rather than from the form's rows.
    layout()->activate();
    // The window only grows here: expandedTo never goes below the present size, so hiding a
    // message does not shrink a window the user enlarged.
    resize(size().expandedTo(sizeHint()));
}

// An empty field means no limit and leaves valid as it was. On bad input the message is shown,
// valid becomes false and the returned number means nothing, so callers must look at valid first.
// "4e2" gives 400, while "-5" is refused.
std::optional<double> NistImportDialog::rangeLimit(QLineEdit *edit, const QString &what, bool &valid)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0.0) {
        showProblem(QStringLiteral("The %1 of the wavelength range, '%2', is not a wavelength in nm.").arg(what, text));
        valid = false;
    }
    return value;
}

void NistImportDialog::importLines()
{
    if (!source)
        return;
    bool valid = true;
    nist::ImportRequest request;
    request.spectrum = spectrumBox->currentData().toString();
    request.minNm = rangeLimit(minEdit, QStringLiteral("start"), valid);
    // The end is read only if the start was good; otherwise a second message could replace the
    // first.
    if (valid)
        request.maxNm = rangeLimit(maxEdit, QStringLiteral("end"), valid);
    if (!valid)
        return;

    const QString output = QFileInfo(outputEdit->text().trimmed()).absoluteFilePath();
    // Asking whether to replace a file that can never be replaced would
    // make the user say Yes to a refusal.
    const QFileInfo outputInfo(output);
    const QFileInfo exportInfo(source->path());
    // Equal absolute paths catch the plain case, and canonical paths catch an export reached
    // through a symbolic link. canonicalFilePath is empty for a file that does not exist, hence
    // the exists() test before it.
    if (outputInfo.absoluteFilePath() == exportInfo.absoluteFilePath()
        || (outputInfo.exists() && outputInfo.canonicalFilePath() == exportInfo.canonicalFilePath())) {
        showProblem(QStringLiteral("The line list would replace the NIST ASD export '%1' itself; choose another file.")
                        .arg(outputEdit->text().trimmed()));
        return;
    }
    if (QFileInfo::exists(output) && output != confirmedOutput && !choosers.confirmReplace(this, output))
        return;
    try {
        // Both results are stored after the write has succeeded, so an ImportError from either
        // call leaves writtenPath and importSummary untouched.
        const nist::ImportedLineList list = nist::importLineList(*source, request);
        nist::writeLineList(list, *source, output);
        writtenPath = output;
        importSummary = list.summary();
    } catch (const nist::ImportError &error) {
        showProblem(error.message());
        return;
    }
    accept();
}
