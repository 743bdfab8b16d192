#include "FitDialog.h"

#include "FitJob.h"
#include "FitResultWindow.h"
#include "InputPanel.h"
#include "MeasuredSpectrum.h"
#include "TemperatureText.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

QString askMeasuredFile(QWidget *parent, const QString &caption)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), MeasuredSpectrum::fileDialogFilter());
}

// The table's numbers are shown in the user's locale without group
// separators, so that "1.250" can only mean one and a quarter; the C form
// is read too.
QLocale tableLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

QString numberText(double value)
{
    return tableLocale().toString(value, 'g', 8);
}

// A bound shows as an empty field when there is none.
QString boundText(double value)
{
    return std::isinf(value) ? QString() : numberText(value);
}

double formNumber(const QLineEdit *field)
{
    return field->text().trimmed().toDouble();
}

// Reads one field of the table; an empty field stands for blankValue.
double fieldNumber(const QLineEdit *field, const QString &what, double blankValue)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty() && !std::isnan(blankValue))
        return blankValue;
    bool ok = false;
    double value = tableLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    if (!ok || std::isnan(value))
        throw Fit::Error((what + QStringLiteral(" \"") + text + QStringLiteral("\" is not a number.")).toStdString());
    return value;
}

QLineEdit *numberField(const QString &placeholder = QString())
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setMinimumWidth(90);
    return field;
}

} // namespace

FitDialog::FitDialog(InputPanel *form, QWidget *parent)
    : QDialog(parent), chooseMeasuredFile(askMeasuredFile), form(form), job(new FitJob(this))
{
    setWindowTitle(QStringLiteral("Fit Measured Spectrum"));
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(createSourceGroup());
    layout->addWidget(createParameterGroup());
    layout->addWidget(createProgressGroup());

    fitButton = new QPushButton(QStringLiteral("Fit"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    closeButton = new QPushButton(QStringLiteral("Close"));
    // Return in a field starts the fit; the other buttons must not take it.
    fitButton->setDefault(true);
    cancelButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(fitButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(fitButton, &QPushButton::clicked, this, &FitDialog::startFit);
    connect(cancelButton, &QPushButton::clicked, this, &FitDialog::cancelFit);
    connect(closeButton, &QPushButton::clicked, this, &FitDialog::reject);
    connect(job, &FitJob::progressed, this, &FitDialog::showProgress);
    connect(job, &FitJob::finished, this, &FitDialog::fitFinished);
    connect(job, &FitJob::failed, this, &FitDialog::fitFailed);

    setRunning(false);
    loadFromForm();
}

FitDialog::~FitDialog() = default;

QWidget *FitDialog::createSourceGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Measured Spectrum"));
    auto *grid = new QGridLayout(group);

    grid->addWidget(new QLabel(QStringLiteral("File")), 0, 0, Qt::AlignRight);
    measuredFileEdit = new QLineEdit;
    measuredFileEdit->setMinimumWidth(260);
    grid->addWidget(measuredFileEdit, 0, 1, 1, 3);
    auto *browse = new QPushButton(QStringLiteral("Browse"));
    browse->setObjectName(QStringLiteral("browseMeasuredButton"));
    browse->setAutoDefault(false);
    grid->addWidget(browse, 0, 4);
    connect(browse, &QPushButton::clicked, this, &FitDialog::browseMeasuredFile);

    grid->addWidget(new QLabel(QStringLiteral("Intensity column")), 1, 0, Qt::AlignRight);
    columnSpin = new QSpinBox;
    columnSpin->setRange(2, 99);
    columnSpin->setValue(2);
    grid->addWidget(columnSpin, 1, 1, Qt::AlignLeft);
    robustCheck = new QCheckBox(QStringLiteral("Robust loss (spikes)"));
    grid->addWidget(robustCheck, 1, 2, 1, 3);

    // The mass of the emitter: the form's default suits nitrogen, not argon.
    grid->addWidget(new QLabel(QStringLiteral("Doppler mass [amu]")), 3, 0, Qt::AlignRight);
    dopplerMassEdit = numberField();
    grid->addWidget(dopplerMassEdit, 3, 1);

    grid->addWidget(new QLabel(QStringLiteral("Fit range [nm]")), 2, 0, Qt::AlignRight);
    rangeBeginEdit = numberField(QStringLiteral("first point"));
    rangeEndEdit = numberField(QStringLiteral("last point"));
    grid->addWidget(rangeBeginEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("to")), 2, 2, Qt::AlignCenter);
    grid->addWidget(rangeEndEdit, 2, 3);
    return group;
}

QWidget *FitDialog::createParameterGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Parameters"));
    auto *grid = new QGridLayout(group);
    const QStringList headers{QStringLiteral("Parameter"), QStringLiteral("Vary"), QStringLiteral("Start"),
                              QStringLiteral("Lower bound"), QStringLiteral("Upper bound"), QStringLiteral("Unit")};
    for (int column = 0; column < headers.size(); ++column)
        grid->addWidget(new QLabel(QStringLiteral("<b>") + headers[column] + QStringLiteral("</b>")), 0, column);

    int row = 1;
    for (const std::string &name : Fit::parameterNames()) {
        ParameterRow entry;
        entry.name = name;
        entry.vary = new QCheckBox;
        entry.start = numberField();
        entry.lower = numberField(QStringLiteral("none"));
        entry.upper = numberField(QStringLiteral("none"));
        grid->addWidget(new QLabel(QString::fromStdString(name)), row, 0);
        grid->addWidget(entry.vary, row, 1, Qt::AlignCenter);
        grid->addWidget(entry.start, row, 2);
        grid->addWidget(entry.lower, row, 3);
        grid->addWidget(entry.upper, row, 4);
        grid->addWidget(new QLabel(Fit::parameterUnit(name)), row, 5);
        rows.push_back(entry);
        ++row;
    }
    return group;
}

QWidget *FitDialog::createProgressGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Progress"));
    auto *layout = new QVBoxLayout(group);
    progressLabel = new QLabel(QStringLiteral("Not started"));
    busyBar = new QProgressBar;
    busyBar->setTextVisible(false);
    messageLabel = new QLabel;
    messageLabel->setWordWrap(true);
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(progressLabel);
    layout->addWidget(busyBar);
    layout->addWidget(messageLabel);
    return group;
}

void FitDialog::loadFromForm()
{
    clearStatus();
    // Read as a run reads it: in the user's locale, converted from eV. Text
    // that is no temperature gives no start, rather than a start of 0 K.
    const QString typed = form->temperatureEdit1->text();
    const QString problem = temperatureProblem(typed, QStringLiteral("Temperature 1 in the settings form"));
    const bool usable = problem.isEmpty() && !typed.trimmed().isEmpty();
    const double temperatureK =
        QString::fromStdString(temperatureText(typed, form->eVButton->isChecked())).toDouble();
    const std::vector<Fit::Parameter> defaults =
        Fit::defaultParameters(temperatureK, formNumber(form->gaussianEdit), formNumber(form->lorentzianEdit),
                               formNumber(form->scaleFactorEdit), formNumber(form->dopplerTempEdit));
    for (ParameterRow &row : rows) {
        for (const Fit::Parameter &parameter : defaults) {
            if (parameter.name != row.name)
                continue;
            row.vary->setChecked(parameter.varied);
            row.start->setText(numberText(parameter.start));
            row.lower->setText(boundText(parameter.lower));
            row.upper->setText(boundText(parameter.upper));
            if (parameter.name == "temperature" && !usable)
                row.start->clear();
        }
    }
    dopplerMassEdit->setText(form->dopplerMassEdit->text().trimmed());
    if (!problem.isEmpty())
        showError(problem + QStringLiteral(" Type a start temperature here."));
}

void FitDialog::setMeasuredFile(const QString &fileName)
{
    measuredFileEdit->setText(fileName);
}

bool FitDialog::isRunning() const
{
    return job->isRunning();
}

void FitDialog::browseMeasuredFile()
{
    const QString fileName = chooseMeasuredFile(this, QStringLiteral("Open Measured Spectrum"));
    if (!fileName.isEmpty())
        measuredFileEdit->setText(fileName);
}

std::vector<Fit::Parameter> FitDialog::parametersFromFields() const
{
    std::vector<Fit::Parameter> parameters;
    for (const ParameterRow &row : rows) {
        const QString name = QString::fromStdString(row.name);
        Fit::Parameter parameter;
        parameter.name = row.name;
        parameter.varied = row.vary->isChecked();
        parameter.start = fieldNumber(row.start, name + QStringLiteral(": the start value"),
                                      std::numeric_limits<double>::quiet_NaN());
        parameter.lower = fieldNumber(row.lower, name + QStringLiteral(": the lower bound"), -infinity);
        parameter.upper = fieldNumber(row.upper, name + QStringLiteral(": the upper bound"), infinity);
        if (parameter.varied && !(parameter.lower < parameter.upper))
            throw Fit::Error((name + QStringLiteral(": the lower bound must be below the upper bound.")).toStdString());
        if (parameter.varied && (parameter.start < parameter.lower || parameter.start > parameter.upper))
            throw Fit::Error(
                (name + QStringLiteral(": the start value must lie between the bounds.")).toStdString());
        parameters.push_back(parameter);
    }
    return parameters;
}

Fit::Problem FitDialog::problemFromFields() const
{
    const QString measuredFile = measuredFileEdit->text().trimmed();
    Fit::Problem problem = problemWithoutSpectrum();
    if (measuredFile.isEmpty())
        throw Fit::Error("No measured spectrum: choose a file to fit.");
    problem.measuredColumn = columnSpin->value();
    problem.measured = MeasuredSpectrum::read(measuredFile, columnSpin->value());
    return problem;
}

Fit::Problem FitDialog::problemWithoutSpectrum() const
{
    Fit::Problem problem;
    problem.lineListFile = form->inputFileEdit->text();
    if (problem.lineListFile.isEmpty())
        throw Fit::Error("No line list: choose an input file in the settings form.");

    problem.squareWidth = formNumber(form->squareWidthEdit);
    problem.dopplerMass = fieldNumber(dopplerMassEdit, QStringLiteral("The Doppler mass"),
                                      std::numeric_limits<double>::quiet_NaN());
    const double none = std::numeric_limits<double>::quiet_NaN();
    problem.rangeBegin = rangeBeginEdit->text().trimmed().isEmpty()
                             ? none
                             : fieldNumber(rangeBeginEdit, QStringLiteral("The start of the fit range"), none);
    problem.rangeEnd = rangeEndEdit->text().trimmed().isEmpty()
                           ? none
                           : fieldNumber(rangeEndEdit, QStringLiteral("The end of the fit range"), none);
    if (problem.rangeBegin >= problem.rangeEnd)
        throw Fit::Error("The fit range must run from the smaller to the larger wavelength.");
    problem.parameters = parametersFromFields();
    problem.robust = robustCheck->isChecked();
    return problem;
}

void FitDialog::startFit()
{
    if (job->isRunning())
        return;
    clearStatus();
    Fit::Problem problem;
    try {
        problem = problemFromFields();
    } catch (const std::exception &error) {
        progressLabel->setText(QStringLiteral("Check the input"));
        showError(QString::fromStdString(error.what()));
        return;
    }
    progressLabel->setText(QStringLiteral("Fitting %1 points...").arg(problem.measured.x.size()));
    stopRequested = false;
    iterated = false;
    job->start(std::move(problem));
    setRunning(true);
}

void FitDialog::cancelFit()
{
    if (!job->isRunning())
        return;
    job->cancel();
    stopRequested = true;
    cancelButton->setEnabled(false);
    progressLabel->setText(QStringLiteral("Cancelling..."));
}

void FitDialog::reject()
{
    cancelFit();
    QDialog::reject();
}

void FitDialog::showProgress(const Fit::Progress &progress)
{
    if (stopRequested)
        return;
    iterated = true;
    progressLabel->setText(QStringLiteral("Iteration %1   χ² = %2")
                               .arg(progress.iteration)
                               .arg(QString::number(progress.chi2, 'g', 6)));
}

void FitDialog::fitFinished(const Fit::Result &result)
{
    setRunning(false);
    if (result.cancelled || stopRequested) {
        progressLabel->setText(QStringLiteral("Cancelled after %1 iterations").arg(result.iterations));
        return;
    }
    const bool anyVaried = std::any_of(result.parameters.begin(), result.parameters.end(),
                                       [](const Fit::ParameterResult &parameter) { return parameter.varied; });
    if (!anyVaried)
        progressLabel->setText(QStringLiteral("Nothing was varied   reduced χ² = %1")
                                   .arg(QString::number(result.reducedChi2, 'g', 6)));
    else
        progressLabel->setText(
            QStringLiteral("%1 after %2 iterations   reduced χ² = %3")
                .arg(result.converged ? QStringLiteral("Converged") : QStringLiteral("Not converged"))
                .arg(result.iterations)
                .arg(QString::number(result.reducedChi2, 'g', 6)));
    resultWindow = new FitResultWindow(result, measuredFileEdit->text().trimmed(), form, parentWidget());
    // Beside the dialog, or at least clear of its buttons, so that the next
    // fit can start without moving the result away.
    const int buttonsHeight = frameGeometry().bottom() - fitButton->mapToGlobal(QPoint(0, 0)).y() + 8;
    WindowPlacement::placeBeside(resultWindow, this, buttonsHeight);
    resultWindow->show();
    emit resultWindowOpened(resultWindow);
}

void FitDialog::fitFailed(const QString &message)
{
    setRunning(false);
    // A stopped model evaluation ends the fit without a result; that is
    // the stop the user asked for, not a failure.
    if (stopRequested) {
        progressLabel->setText(QStringLiteral("Cancelled"));
        return;
    }
    progressLabel->setText(iterated ? QStringLiteral("The fit failed") : QStringLiteral("Check the input"));
    showError(message);
}

void FitDialog::setRunning(bool running)
{
    fitButton->setEnabled(!running);
    cancelButton->setEnabled(running);
    // A range of zero to zero makes the bar a busy indicator.
    busyBar->setRange(0, running ? 0 : 1);
    busyBar->setValue(0);
}

void FitDialog::clearStatus()
{
    if (job->isRunning())
        return;
    progressLabel->setText(QStringLiteral("Not started"));
    messageLabel->clear();
}

void FitDialog::showError(const QString &text)
{
    messageLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    messageLabel->setText(text);
}
