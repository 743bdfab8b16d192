/*
 * Builds the settings form and keeps a single Settings record in step with it. Edits travel from a
 * field's textChanged signal straight into a setter of the record, while the temperatures are
 * converted to text and written when a caller asks for a panel's settings. Loading a configuration
 * sets field texts and so reaches the record by the same signals; saving writes from the record.
 * The groups have to be created before the signals are connected, since the connections use the
 * field pointers. File choosers and message boxes are replaceable functions, and progress is
 * reported through the debugPanel signal.
 */
#include "InputPanel.h"

#include "ConfigFile.h"
#include "Settings.h"
#include "TemperatureText.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString allFilesFilter = QStringLiteral("All Files (*)");
// A relative name, so loading and saving the defaults both depend on the current working directory
// of the process.
const QString defaultConfigFile = QStringLiteral("default.spec");

// The label and field are created without a parent. The grid must already be installed on a group
// box, as in the create functions, so that adding them hands their ownership to that box.
QLineEdit *addField(QGridLayout *grid, int row, const QString &label)
{
    grid->addWidget(new QLabel(label), row, 0, Qt::AlignRight);
    auto *field = new QLineEdit;
    grid->addWidget(field, row, 1);
    return field;
}

// Takes columns 2 and 3 of the row, beside the label and field that addField puts in columns 0 and
// 1. The object name lets the button be found from outside, as no member keeps it.
QPushButton *addBrowseButton(QGridLayout *grid, int row, const QString &objectName)
{
    auto *button = new QPushButton(QStringLiteral("Browse"));
    button->setObjectName(objectName);
    // Return in a field must not open a file dialog.
    button->setAutoDefault(false);
    grid->addWidget(button, row, 2, 1, 2, Qt::AlignRight);
    return button;
}

// Returns an empty string when the dialog is cancelled, which selectFile() takes as "leave the
// field alone".
QString askOpenFileName(QWidget *parent, const QString &caption)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), allFilesFilter);
}

QString askSaveFileName(QWidget *parent, const QString &caption)
{
    return QFileDialog::getSaveFileName(parent, caption, QString(), allFilesFilter);
}

void informUser(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

} // namespace

InputPanel::InputPanel()
    : chooseOpenFileName(askOpenFileName),
      chooseSaveFileName(askSaveFileName),
      showInformation(informUser),
      ownedSettings(std::make_unique<Settings>())
{
    // A plain alias for outside readers; ownedSettings keeps the ownership, so nobody may delete
    // the record through this pointer.
    settings = ownedSettings.get();

    // A braced list is evaluated from left to right, and buildLayout() stacks the groups in this
    // same order from top to bottom.
    const QList<QGroupBox *> groups = {createApparatusGroup(), createWavelengthGroup(),
                                       createTemperatureGroup(), createDopplerGroup(),
                                       createFilesGroup(), createOtherGroup()};
    // Must follow the create functions: the link table copies the field pointers, which are null
    // until then. It must also precede the default mass below, or that text would change without
    // the record hearing of it.
    connectFieldsToSettings();
    buildLayout(groups);

    // The mass reaches the record through its connection; the Doppler
    // temperature is unconnected and is written by getCurrentSettings().
    dopplerMassEdit->setText(QStringLiteral("14"));
    dopplerTempEdit->setText(QStringLiteral("300"));
}

// Defined here because the header only forward-declares Settings, and unique_ptr needs the
// complete type to delete it.
InputPanel::~InputPanel() = default;

QGroupBox *InputPanel::createApparatusGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Apparatus Profile"));
    auto *grid = new QGridLayout(group);
    lorentzianEdit = addField(grid, 0, QStringLiteral("Lorentzian [nm]"));
    gaussianEdit = addField(grid, 1, QStringLiteral("Gaussian [nm]"));
    squareWidthEdit = addField(grid, 2, QStringLiteral("Square Width [nm]"));
    return group;
}

QGroupBox *InputPanel::createWavelengthGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Wavelengths"));
    auto *grid = new QGridLayout(group);
    beginningEdit = addField(grid, 0, QStringLiteral("Beginning [nm]"));
    endingEdit = addField(grid, 1, QStringLiteral("Ending [nm]"));
    wavenumberEdit = addField(grid, 2, QStringLiteral("Wavenumber?"));
    return group;
}

QGroupBox *InputPanel::createTemperatureGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Temperature"));
    auto *grid = new QGridLayout(group);
    auto *unitRow = new QHBoxLayout;
    // Both buttons end up children of the group box, which makes them
    // mutually exclusive.
    kelvinButton = new QRadioButton(QStringLiteral("Kelvin"));
    eVButton = new QRadioButton(QStringLiteral("eV"));
    unitRow->addWidget(kelvinButton);
    unitRow->addWidget(eVButton);
    grid->addLayout(unitRow, 0, 0, 1, 2, Qt::AlignCenter);
    // Kelvin is the starting unit, so panelTemperature() reads the fields as Kelvin until the user
    // picks eV.
    kelvinButton->click();

    temperatureEdit1 = addField(grid, 1, QStringLiteral("Temperature 1"));
    temperatureEdit2 = addField(grid, 2, QStringLiteral("Temperature 2"));
    temperatureEdit3 = addField(grid, 3, QStringLiteral("Temperature 3"));
    temperatureEdit4 = addField(grid, 4, QStringLiteral("Temperature 4"));
    return group;
}

QGroupBox *InputPanel::createDopplerGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Doppler Broadening"));
    auto *grid = new QGridLayout(group);
    dopplerTempEdit = addField(grid, 0, QStringLiteral("Doppler temp. [K]"));
    dopplerMassEdit = addField(grid, 1, QStringLiteral("Doppler mass [amu]"));
    return group;
}

QGroupBox *InputPanel::createFilesGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Input/Output Files"));
    auto *grid = new QGridLayout(group);
    inputFileEdit = addField(grid, 0, QStringLiteral("Input File"));
    // Read-only blocks typing but not setText(), so a name chosen through the browse button still
    // emits textChanged and reaches the record.
    inputFileEdit->setReadOnly(true);
    QPushButton *browseInput = addBrowseButton(grid, 0, QStringLiteral("browseInputFileButton"));
    connect(browseInput, &QPushButton::clicked, this, &InputPanel::selectFile);

    runNameEdit = addField(grid, 1, QStringLiteral("Run Name"));
    QPushButton *browseRunName = addBrowseButton(grid, 1, QStringLiteral("browseRunNameButton"));
    connect(browseRunName, &QPushButton::clicked, this, &InputPanel::selectOutFile);
    return group;
}

QGroupBox *InputPanel::createOtherGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Other Input"));
    auto *grid = new QGridLayout(group);
    pixelWidthEdit = addField(grid, 0, QStringLiteral("Camera Pixel Width"));
    scaleFactorEdit = addField(grid, 1, QStringLiteral("Broadening scale factor"));
    return group;
}

// textChanged fires for typing and for setText() alike, so loaded files and chosen names need no
// separate write to the record. The four temperatures and the Doppler temperature are left out,
// because their text depends on a unit or panel and is converted on request.
void InputPanel::connectFieldsToSettings()
{
    const std::pair<QLineEdit *, void (Settings::*)(const QString &)> links[] = {
        {wavenumberEdit, &Settings::setCFalt},
        {lorentzianEdit, &Settings::setGammali},
        {gaussianEdit, &Settings::setGammagi},
        {beginningEdit, &Settings::setWsa},
        {endingEdit, &Settings::setWsz},
        {pixelWidthEdit, &Settings::setWsd},
        {squareWidthEdit, &Settings::setSquare},
        {inputFileEdit, &Settings::setFile},
        {scaleFactorEdit, &Settings::setScaleFactor},
        {runNameEdit, &Settings::setOutFile},
        {dopplerMassEdit, &Settings::setDopplerMass},
    };
    for (const auto &[field, setter] : links)
        connect(field, &QLineEdit::textChanged, settings, setter);
}

void InputPanel::buildLayout(const QList<QGroupBox *> &groups)
{
    runButton = new QPushButton(QStringLiteral("Run Simulation"));
    runButton->setAutoDefault(false);
    auto *spareHeight = new QLabel;

    auto *layout = new QVBoxLayout;
    for (QGroupBox *group : groups)
        layout->addWidget(group);
    layout->addWidget(runButton, 0, Qt::AlignCenter);
    // This empty label is the one item with a stretch factor, so it soaks up spare height and the
    // groups stay packed at the top.
    layout->addWidget(spareHeight, 10);
    setLayout(layout);
}

// Checks presence, not numeric content. The Doppler fields and the four temperatures are not
// looked at here; temperatureProblem() covers the latter.
bool InputPanel::inputsValid() const
{
    // Blanks count as filled: the engine decides what they mean.
    const QLineEdit *required[] = {wavenumberEdit, lorentzianEdit, gaussianEdit,
                                   beginningEdit,  endingEdit,     pixelWidthEdit,
                                   squareWidthEdit, scaleFactorEdit, inputFileEdit,
                                   runNameEdit};
    for (const QLineEdit *field : required) {
        if (field->text().isEmpty())
            return false;
    }
    return true;
}

QString InputPanel::temperatureProblem() const
{
    for (int number = 1; number <= 4; ++number) {
        const QString problem =
            ::temperatureProblem(temperatureEdit(number)->text(), QStringLiteral("Temperature %1").arg(number));
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

// Panels count from 1. Any other number gives null, which callers passing an arbitrary number must
// test for.
QLineEdit *InputPanel::temperatureEdit(int panelNumber) const
{
    switch (panelNumber) {
    case 1: return temperatureEdit1;
    case 2: return temperatureEdit2;
    case 3: return temperatureEdit3;
    case 4: return temperatureEdit4;
    default: return nullptr;
    }
}

// The unit button is read at the moment of the call and applies to all four fields. A number
// outside 1 to 4, such as 5, gives an empty string.
std::string InputPanel::panelTemperature(int panelNumber) const
{
    const QLineEdit *field = temperatureEdit(panelNumber);
    return field ? temperatureText(field->text(), eVButton->isChecked()) : std::string();
}

// Hands out the same record on each call, not a copy. After a call for panel 1 and then one for
// panel 2, both returned pointers see the temperature of panel 2, so a caller must use or copy the
// values before asking for the next panel.
Settings *InputPanel::getCurrentSettings(int panelNumber)
{
    log("getCurrentSettings",
        QStringLiteral("Returning current settings for panel number = ")
            + QString::number(panelNumber));

    // An unknown panel number leaves the temperature of the previous call in place.
    if (temperatureEdit(panelNumber))
        settings->temp = panelTemperature(panelNumber);
    // The false flag keeps this value in Kelvin, as its label says, even while the eV button is
    // checked.
    settings->dopplerTemp = temperatureText(dopplerTempEdit->text(), false);
    return settings;
}

void InputPanel::selectFile()
{
    const QString fileName = chooseOpenFileName(this, QStringLiteral("Select a file"));
    if (!fileName.isEmpty())
        inputFileEdit->setText(fileName);
}

void InputPanel::selectOutFile()
{
    const QString fileName = chooseSaveFileName(this, QStringLiteral("Select a file"));
    if (!fileName.isEmpty())
        runNameEdit->setText(fileName);
}

// loadConfig() pairs line i with entry i, so reordering this list would put values from existing
// files into the wrong fields. Scale factor, temperatures, Doppler values and file names are not
// among the loaded fields.
QList<QLineEdit *> InputPanel::configurationFields() const
{
    // The line order of a configuration file.
    return {wavenumberEdit, lorentzianEdit, gaussianEdit, beginningEdit,
            endingEdit,     pixelWidthEdit, squareWidthEdit};
}

// Nothing in the form changes until the file has been read and its content accepted. A read
// failure is only logged, while refused content is also shown to the user.
void InputPanel::loadConfig(const QString &fileName)
{
    QString error;
    const std::optional<QStringList> lines = ConfigFile::read(fileName, &error);
    if (!lines) {
        log("loadConfig", error.isEmpty() ? QStringLiteral("Error opening ") + fileName : error);
        return;
    }
    log("loadConfig", fileName + QStringLiteral(" successfully opened"));
    // A measured spectrum or any other text would fill the form with its
    // first lines; such a file is refused whole.
    if (const QString problem = ConfigFile::contentProblem(*lines, fileName); !problem.isEmpty()) {
        log("loadConfig", problem);
        showInformation(this, QStringLiteral("Load Configuration File"), problem);
        return;
    }

    const QList<QLineEdit *> fields = configurationFields();
    // Indexing needs at most seven lines, the length of the field list. A file of three lines sets
    // wavenumber, Lorentzian and Gaussian, and the other four fields keep their text.
    for (qsizetype i = 0; i < lines->size(); ++i)
        fields[i]->setText(lines->at(i));
    // A short file leaves the fields it does not hold as they are.
    if (lines->size() < ConfigFile::fieldCount)
        log("loadConfig", fileName + QStringLiteral(" holds fewer than seven lines"));
    log("loadConfig", QStringLiteral("Settings loaded!"));
}

void InputPanel::saveConfig(const QString &fileName)
{
    // Writes from the record rather than the fields; the two agree because the connections update
    // the record at each text change.
    const ConfigFile::WriteResult result = ConfigFile::write(fileName, *settings);
    if (result == ConfigFile::WriteResult::OpenFailed) {
        log("saveConfig", QStringLiteral("Error opening ") + fileName);
        return;
    }
    // Logged before the write result is examined, since a failed write still means that the file
    // was opened.
    log("saveConfig", fileName + QStringLiteral(" successfully opened"));
    if (result == ConfigFile::WriteResult::WriteFailed) {
        log("saveConfig", QStringLiteral("Error writing ") + fileName);
        return;
    }
    log("saveConfig", QStringLiteral("Settings saved!"));
}

void InputPanel::loadCustom()
{
    log("loadCustom", QStringLiteral("Loading Configuration File"));
    const QString fileName = chooseOpenFileName(this, QStringLiteral("Select a file"));
    log("loadCustom", QStringLiteral("File Selected = ") + fileName);
    loadConfig(fileName);
}

void InputPanel::saveAsCustom()
{
    log("saveAsCustom", QStringLiteral("Saving Configuration File"));
    const QString fileName = chooseSaveFileName(this, QStringLiteral("Save File"));
    log("saveAsCustom", QStringLiteral("File Selected = ") + fileName);
    saveConfig(fileName);
}

void InputPanel::saveAsDefault()
{
    log("saveAsDefault", QStringLiteral("Saving Configuration File"));
    saveConfig(defaultConfigFile);
}

void InputPanel::loadDefaultSettings()
{
    log("loadDefaultSettings", QStringLiteral("Loading Configuration File"));
    // Only a probe: the temporary QFile closes at the end of the condition, and loadConfig() then
    // opens the file again by name. It lets a missing default file be told to the user in a dialog
    // instead of only being logged.
    if (QFile(defaultConfigFile).open(QIODevice::ReadOnly)) {
        loadConfig(defaultConfigFile);
        return;
    }
    log("loadDefaultSettings", QStringLiteral("No default.spec found."));
    showInformation(this, QStringLiteral("Default Settings"),
                    QStringLiteral("No default.spec file found.\n"));
}

// Produces lines such as "InputPanel::loadConfig() -> Settings loaded!". The text goes out as a
// signal, so messages sent while nothing is connected to debugPanel are lost.
void InputPanel::log(const char *method, const QString &message)
{
    emit debugPanel(QStringLiteral("InputPanel::") + QLatin1String(method)
                    + QStringLiteral("() -> ") + message);
}
