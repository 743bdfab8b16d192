/*
 * Collects the settings of a spectrum fit, runs it as a FitJob and opens a window with the result.
 * Values come in from the settings form through loadFromForm, are edited in the tabs, and on
 * startFit are gathered by problemFromFields into a Fit::Problem, where unusable input throws and
 * ends up as text in the message label. The job reports back through showProgress, fitFinished and
 * fitFailed, which share stopRequested and iterated with startFit and cancelFit. The entries of
 * species and the rows of speciesTable stand in the same order, and entry 0 is the form's own line
 * list, mirrored with the parameter table.
 */
#include "FitDialog.h"

#include "FitJob.h"
#include "FitResultWindow.h"
#include "InputPanel.h"
#include "MeasuredSpectrum.h"
#include "ProblemText.h"
#include "TemperatureText.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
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
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Stands for an absent bound: boundText turns it into an empty field, and parametersFromFields
// turns the empty field back into it.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Returns an empty string when the user cancels the file dialog, which the browse methods take as
// "leave the field alone".
QString askMeasuredFile(QWidget *parent, const QString &caption)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), MeasuredSpectrum::fileDialogFilter());
}

QString askLineList(QWidget *parent, const QString &caption)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(),
                                        QStringLiteral("Line lists and databases (*.csv *.txt *.db *.sqlite *.sqlite3);;All Files (*)"));
}

// Reads one group of fields with the runner's own builder, so that the
// dialog takes and refuses what the command line does; the error names the
// field.
Fit::Problem readByBuilder(const QString &field, const std::function<void(Fit::ProblemText &)> &fill)
{
    // The file name and the temperature are fillers for a single-field read. Callers must take
    // from the returned problem just the members their fill function set, since the rest describes
    // no real fit.
    Fit::ProblemText text;
    text.inputFile = QStringLiteral("form");
    text.temperature = 5000;
    fill(text);
    try {
        return Fit::problemFromText(text);
    } catch (const Fit::Error &error) {
        // The builder names its command-line option; here the field stands
        // in its place, since the dialog has no options.
        QString message = QString::fromUtf8(error.what());
        // The option name up to the first space gives way to the field's label, so a text such as
        // "--gain is negative" becomes "Gain is negative". A message without a leading option
        // keeps its whole text behind the label and a colon.
        if (message.startsWith(QLatin1String("--")) && message.indexOf(QLatin1Char(' ')) > 0)
            message = field + message.mid(message.indexOf(QLatin1Char(' ')));
        else
            message = field + QStringLiteral(": ") + message;
        throw Fit::InputError(message.toStdString());
    }
}

// Keeps two fields showing one value, whichever the user types into.
void mirror(QLineEdit *one, QLineEdit *other)
{
    // The comparison ends the exchange: typing in one field sets the other, whose own signal then
    // finds both texts equal and stops. It also spares the field being typed in a setText, which
    // would move its cursor to the end. Only later changes are carried over; values already
    // present when the fields are linked are not copied.
    QObject::connect(one, &QLineEdit::textChanged, other, [other](const QString &text) {
        if (other->text() != text)
            other->setText(text);
    });
    QObject::connect(other, &QLineEdit::textChanged, one, [one](const QString &text) {
        if (one->text() != text)
            one->setText(text);
    });
}

// Needs no comparison, because toggled is emitted only when the state really changes, so the
// second box's answer to the first finds nothing to do.
void mirror(QCheckBox *one, QCheckBox *other)
{
    QObject::connect(one, &QCheckBox::toggled, other, &QCheckBox::setChecked);
    QObject::connect(other, &QCheckBox::toggled, one, &QCheckBox::setChecked);
}

// The table's numbers are shown in the user's locale without group
// separators, so that "1.250" can only mean one and a quarter; the C form
// is read too.
QLocale tableLocale()
{
    QLocale locale;
    // Rejecting group separators matters most where the point groups digits: in a German locale
    // "1.250" would otherwise read as 1250. Refused there, it falls to the C reading in
    // fieldNumber and gives 1.25.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// Keeps eight significant digits, so 1234567.891 shows as 1234567.9 where the point is the decimal
// sign. The fit reads the field back, and so starts from the rounded number on screen rather than
// from the value that was passed in.
QString numberText(double value)
{
    return tableLocale().toString(value, 'g', 8);
}

// A bound shows as an empty field when there is none.
QString boundText(double value)
{
    // Either sign of infinity gives the empty text; which one it was follows from the column, as
    // the reader supplies minus infinity for a lower bound and plus infinity for an upper one.
    return std::isinf(value) ? QString() : numberText(value);
}

// Reads the settings form's fields in the C form, and gives 0 for an empty or unreadable text
// without an error, unlike fieldNumber.
double formNumber(const QLineEdit *field)
{
    return field->text().trimmed().toDouble();
}

// Reads one field of the table; an empty field stands for blankValue.
double fieldNumber(const QLineEdit *field, const QString &what, double blankValue)
{
    const QString text = field->text().trimmed();
    // A blankValue of NaN marks the field as required: the empty text then goes on to the
    // conversion, which fails and throws.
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

// The four choosers are members holding callables, so the browse methods never name a file dialog
// themselves and another chooser can be put in their place. The job is a child of the dialog and
// exists before the body runs, as the connections and the calls at the end need it.
FitDialog::FitDialog(InputPanel *form, QWidget *parent)
    : QDialog(parent), chooseMeasuredFile(askMeasuredFile), chooseLineListFile(askLineList),
      chooseResponseFile(askMeasuredFile), chooseStarkTableFile(askMeasuredFile), form(form), job(new FitJob(this))
{
    setWindowTitle(QStringLiteral("Fit Measured Spectrum"));
    setModal(false);

    // Tabs keep the dialog within a laptop's screen.
    auto *tabs = new QTabWidget;
    auto *spectrumTab = new QWidget;
    auto *spectrumLayout = new QVBoxLayout(spectrumTab);
    spectrumLayout->addWidget(createSourceGroup());
    spectrumLayout->addWidget(createParameterGroup());
    tabs->addTab(spectrumTab, QStringLiteral("Spectrum and Parameters"));
    // Must come after the source and parameter groups, because building the species table links
    // its first row to dopplerMassEdit and to the entries of rows, which those two create.
    tabs->addTab(createSpeciesGroup(), QStringLiteral("Species"));
    tabs->addTab(createLabGroup(), QStringLiteral("Response, Weights and Line Data"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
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

    // These two calls come last because they touch the buttons, the progress widgets and the
    // fields of the tabs, all of which must exist by then. Loading also fills the first species
    // row, through the links made earlier.
    setRunning(false);
    loadFromForm();
}

FitDialog::~FitDialog() = default;

void FitDialog::keyPressEvent(QKeyEvent *event)
{
    // Return in a cell of the species table only confirms what was typed
    // there: a fit started from it would pile up result windows while the
    // user is still filling in rows.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A line edit leaves Return to its parents after handling it, so the key climbs to the dialog,
    // whose base class would press the default button. Accepting the event here stops that. The
    // cell widgets are descendants of the table, so the ancestor test covers every column.
    if (enter && speciesTable->isAncestorOf(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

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
    // The number goes to MeasuredSpectrum::read as it stands, so this range is the only limit the
    // dialog itself puts on it.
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

// Builds one row for each name in Fit::parameterNames, in that order. The name kept in the entry
// is the key by which loadFromForm, linkFirstSpecies and speciesFromFields find their parameter,
// so none of them depends on a row's position.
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

QWidget *FitDialog::createSpeciesGroup()
{
    auto *group = new QWidget;
    auto *layout = new QVBoxLayout(group);
    auto *note = new QLabel(QStringLiteral(
        "Each line list has its own temperature, scale, broadening and Doppler temperature; the instrument, "
        "shift, stretch, baseline, slope and response are shared. The first row is the form's line list and "
        "shows the values of the parameter table. With one row the fit is that of the form's line list alone."));
    note->setWordWrap(true);
    layout->addWidget(note);

    // The column count, the header labels and the list of cells in addSpeciesRow must agree in
    // number and order: a new column has to be added in all three places.
    speciesTable = new QTableWidget(0, 14);
    speciesTable->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Line list"), QStringLiteral("T or T_rot [K]"), QStringLiteral("Vary"),
         QStringLiteral("Same T as"), QStringLiteral("T_vib [K]"), QStringLiteral("Vary"), QStringLiteral("= T_rot"),
         QStringLiteral("Free v′"), QStringLiteral("Mass [amu]"), QStringLiteral("Doppler T [K]"),
         QStringLiteral("Vary"), QStringLiteral("Broadening"), QStringLiteral("Vary")});
    speciesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The line list column takes up the width left over by the others, which fit their contents.
    // With the horizontal scroll bar off, the minimum width set further down is what keeps the
    // last columns reachable.
    speciesTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    speciesTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    speciesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    speciesTable->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(speciesTable, 1);

    species.push_back(addSpeciesRow(form->inputFileEdit->text()));
    // The first line list can be changed in the settings form alone; speciesFromFields takes that
    // path from the problem and not from this cell.
    species.front().file->setReadOnly(true);
    linkFirstSpecies();
    // Every column in view, with room for a file name.
    speciesTable->setMinimumWidth(speciesTable->horizontalHeader()->length() + speciesTable->verticalHeader()->width()
                                  + 2 * speciesTable->frameWidth() + 100);

    addSpeciesButton = new QPushButton(QStringLiteral("Add Line List..."));
    removeSpeciesButton = new QPushButton(QStringLiteral("Remove Line List"));
    addSpeciesButton->setAutoDefault(false);
    removeSpeciesButton->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addSpeciesButton);
    buttons->addWidget(removeSpeciesButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(addSpeciesButton, &QPushButton::clicked, this, &FitDialog::browseLineList);
    connect(removeSpeciesButton, &QPushButton::clicked, this, &FitDialog::removeSelectedSpecies);
    return group;
}

// Builds the widgets of one row and appends it to the table, which takes ownership of them; the
// returned entry holds plain pointers that are valid as long as the row is. The caller must add
// the entry to species itself, at the end, to keep the two in step. The choices of the tie box are
// not filled here, since the entry is not yet in species.
FitDialog::SpeciesRow FitDialog::addSpeciesRow(const QString &lineListFile)
{
    SpeciesRow entry;
    entry.name = new QLineEdit(QFileInfo(lineListFile).completeBaseName());
    entry.file = new QLineEdit(lineListFile);
    entry.file->setToolTip(lineListFile);
    entry.name->setMinimumWidth(110);
    entry.file->setMinimumWidth(160);
    entry.temperature = numberField();
    entry.varyTemperature = new QCheckBox;
    entry.tie = new QComboBox;
    entry.vibrationalTemperature = numberField(QStringLiteral("T_rot's"));
    entry.varyVibrational = new QCheckBox;
    // T_vib is varied unless the user says otherwise. The tick stays in place while the cell is
    // disabled, so it returns unchanged when the tie is undone.
    entry.varyVibrational->setChecked(true);
    entry.vibrationalTied = new QCheckBox;
    entry.freePopulations = new QCheckBox;
    entry.mass = numberField();
    entry.dopplerTemp = numberField();
    entry.varyDopplerTemp = new QCheckBox;
    entry.broadening = numberField();
    entry.varyBroadening = new QCheckBox;
    const int row = speciesTable->rowCount();
    speciesTable->insertRow(row);
    const std::vector<QWidget *> cells{entry.name,  entry.file,        entry.temperature,     entry.varyTemperature,
                                       entry.tie,   entry.vibrationalTemperature, entry.varyVibrational,
                                       entry.vibrationalTied, entry.freePopulations, entry.mass,        entry.dopplerTemp,     entry.varyDopplerTemp,
                                       entry.broadening, entry.varyBroadening};
    for (std::size_t column = 0; column < cells.size(); ++column)
        speciesTable->setCellWidget(row, static_cast<int>(column), cells[column]);
    connect(entry.name, &QLineEdit::textChanged, this, &FitDialog::refreshTies);
    // Tied, or with free populations, T_vib has no start and no Vary of its own.
    const auto ownVibrational = [entry]() {
        // Whether the tie box is enabled tells if the list is molecular, as refreshMolecularCells
        // sets it so. This lets the check boxes update the cells without reading the file again at
        // each click.
        const bool own = entry.vibrationalTied->isEnabled() && !entry.vibrationalTied->isChecked()
                         && !entry.freePopulations->isChecked();
        entry.vibrationalTemperature->setEnabled(own);
        entry.varyVibrational->setEnabled(own);
    };
    connect(entry.vibrationalTied, &QCheckBox::toggled, this, ownVibrational);
    connect(entry.freePopulations, &QCheckBox::toggled, this, ownVibrational);
    refreshMolecularCells(entry, lineListFile);
    return entry;
}

namespace {

// A list that cannot be read counts as atomic here; the fit names its fault.
bool molecularListFile(const QString &fileName)
{
    return Fit::molecularLineListFile(fileName.trimmed());
}

} // namespace

// Opens or closes the vibrational cells of a row to suit its line list. Ticks and texts are left
// as they are for an atomic list: speciesFromFields asks about the file again and does not apply
// them there. The condition for own is the same as in addSpeciesRow's lambda, and the two must be
// changed together.
void FitDialog::refreshMolecularCells(const SpeciesRow &row, const QString &lineListFile)
{
    const bool molecular = molecularListFile(lineListFile);
    row.vibrationalTied->setEnabled(molecular);
    row.freePopulations->setEnabled(molecular);
    const bool own = molecular && !row.vibrationalTied->isChecked() && !row.freePopulations->isChecked();
    row.vibrationalTemperature->setEnabled(own);
    row.varyVibrational->setEnabled(own);
    const QString atomic = QStringLiteral("An atomic list has one temperature.");
    row.vibrationalTemperature->setToolTip(molecular ? QString() : atomic);
    row.varyVibrational->setToolTip(molecular ? QString() : atomic);
    row.vibrationalTied->setToolTip(molecular ? QStringLiteral("T_vib = T_rot") : atomic);
    row.freePopulations->setToolTip(molecular ? QStringLiteral("Every v′ its own population, in the place of the scale and T_vib")
                                              : atomic);
}

bool FitDialog::firstListMolecular() const
{
    // Asks the form's field rather than the copy in the first row, because the copy is renewed
    // only by loadFromForm while the fit reads the form.
    return molecularListFile(form->inputFileEdit->text());
}

// Makes the first row and the parameter table two views of the same values, so that with several
// species the first one's settings can be read from the table. T_vib, its tie and the free
// populations have no counterpart there and stay with the row. It is to be called once, as a
// second call would double the connections.
void FitDialog::linkFirstSpecies()
{
    const SpeciesRow &first = species.front();
    for (const ParameterRow &row : rows) {
        if (row.name == "temperature") {
            mirror(first.temperature, row.start);
            mirror(first.varyTemperature, row.vary);
        } else if (row.name == "doppler-temp") {
            mirror(first.dopplerTemp, row.start);
            mirror(first.varyDopplerTemp, row.vary);
        } else if (row.name == "broadening") {
            mirror(first.broadening, row.start);
            mirror(first.varyBroadening, row.vary);
        }
    }
    mirror(first.mass, dopplerMassEdit);
}

// Starts the new species from the first one's temperature, mass, Doppler temperature and
// broadening as the fields show them now. Later edits of the first row do not follow. The
// temperature is set to vary, while the Doppler temperature and the broadening begin fixed.
void FitDialog::addSpecies(const QString &lineListFile)
{
    const SpeciesRow &first = species.front();
    SpeciesRow entry = addSpeciesRow(lineListFile);
    entry.temperature->setText(first.temperature->text());
    entry.varyTemperature->setChecked(true);
    entry.mass->setText(first.mass->text());
    entry.dopplerTemp->setText(first.dopplerTemp->text());
    entry.broadening->setText(first.broadening->text());
    // The push comes after the last use of first, since a growing vector may move its entries and
    // leave that reference dangling. The tie boxes are refreshed afterwards, so that the new name
    // is offered in the other rows and the new row gets its own choices.
    species.push_back(entry);
    refreshTies();
}

// Ignores row 0, which belongs to the form, and indexes outside the list. The cell widgets go with
// the table row, so the entry holding their pointers must be erased before refreshTies walks
// through species.
void FitDialog::removeSpecies(int index)
{
    if (index < 1 || index >= static_cast<int>(species.size()))
        return;
    speciesTable->removeRow(index);
    species.erase(species.begin() + index);
    refreshTies();
}

void FitDialog::browseLineList()
{
    const QString fileName = chooseLineListFile(this, QStringLiteral("Add Line List"));
    if (!fileName.isEmpty())
        addSpecies(fileName);
}

void FitDialog::removeSelectedSpecies()
{
    const int selected = speciesTable->currentRow();
    // With no row selected, or with the first one selected, the last row is removed: of three rows
    // that is index 2. When only the form's row is left the index comes out as 0, and
    // removeSpecies does nothing.
    removeSpecies(selected > 0 ? selected : static_cast<int>(species.size()) - 1);
}

// Rebuilds the choices of each tie box from the current names of the other rows, with an empty
// entry first that means "not tied". The choice is kept by its text, because positions shift as
// rows come and go.
void FitDialog::refreshTies()
{
    for (std::size_t s = 0; s < species.size(); ++s) {
        QComboBox *tie = species[s].tie;
        const QString chosen = tie->currentText();
        const QSignalBlocker blocker(tie);
        tie->clear();
        tie->addItem(QString());
        for (std::size_t other = 0; other < species.size(); ++other)
            if (other != s)
                tie->addItem(species[other].name->text().trimmed());
        // findText gives -1 for a name that is no longer offered, for example after its row was
        // removed; the maximum turns that into 0, the empty entry, and the row is untied.
        tie->setCurrentIndex(std::max(0, tie->findText(chosen)));
    }
}

QWidget *FitDialog::createLabGroup()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *responseGroup = new QGroupBox(QStringLiteral("Relative Response"));
    auto *responseGrid = new QGridLayout(responseGroup);
    responseGrid->addWidget(new QLabel(QStringLiteral("Response file")), 0, 0, Qt::AlignRight);
    responseEdit = new QLineEdit;
    responseEdit->setPlaceholderText(QStringLiteral("none: wavelength [nm], relative response"));
    responseGrid->addWidget(responseEdit, 0, 1);
    auto *browse = new QPushButton(QStringLiteral("Browse"));
    browse->setObjectName(QStringLiteral("browseResponseButton"));
    browse->setAutoDefault(false);
    responseGrid->addWidget(browse, 0, 2);
    responseGrid->addWidget(new QLabel(QStringLiteral("The model is multiplied by it; the panels' measured overlay "
                                                      "is divided by it.")),
                            1, 1, 1, 2);
    connect(browse, &QPushButton::clicked, this, &FitDialog::browseResponseFile);
    connect(responseEdit, &QLineEdit::editingFinished, this, &FitDialog::noteResponseFile);
    layout->addWidget(responseGroup);

    auto *pointsGroup = new QGroupBox(QStringLiteral("Weights and Points"));
    auto *grid = new QGridLayout(pointsGroup);
    grid->addWidget(new QLabel(QStringLiteral("Weights")), 0, 0, Qt::AlignRight);
    weightsCombo = new QComboBox;
    // labFromFields tells the weights apart by position, with index 1 as Poisson, so the order of
    // these items must not change without it.
    weightsCombo->addItems({QStringLiteral("none"), QStringLiteral("Poisson")});
    grid->addWidget(weightsCombo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Gain [counts/e⁻]")), 0, 2, Qt::AlignRight);
    gainEdit = numberField(QStringLiteral("1"));
    grid->addWidget(gainEdit, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Read noise [counts]")), 0, 4, Qt::AlignRight);
    readNoiseEdit = numberField(QStringLiteral("from the data"));
    grid->addWidget(readNoiseEdit, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("Exclusions [nm]")), 1, 0, Qt::AlignRight);
    exclusionsEdit = new QLineEdit;
    exclusionsEdit->setPlaceholderText(QStringLiteral("none, or ranges: 696.0-697.2, 810-812"));
    grid->addWidget(exclusionsEdit, 1, 1, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Saturation [counts]")), 2, 0, Qt::AlignRight);
    saturationEdit = numberField(QStringLiteral("none"));
    grid->addWidget(saturationEdit, 2, 1);
    layout->addWidget(pointsGroup);

    auto *lineDataGroup = new QGroupBox(QStringLiteral("Line-Data Uncertainty"));
    auto *lineGrid = new QGridLayout(lineDataGroup);
    lineGrid->addWidget(new QLabel(QStringLiteral("Refits")), 0, 0, Qt::AlignRight);
    lineDataRunsSpin = new QSpinBox;
    lineDataRunsSpin->setRange(0, 100000);
    // The special text appears at the minimum, so a value of 0 reads as "none"; labFromFields then
    // leaves the number of runs blank for the builder.
    lineDataRunsSpin->setSpecialValueText(QStringLiteral("none"));
    lineGrid->addWidget(lineDataRunsSpin, 0, 1);
    lineGrid->addWidget(new QLabel(QStringLiteral("Without a grade")), 0, 2, Qt::AlignRight);
    defaultLineUncertaintyEdit = numberField(QStringLiteral("exact, or 0.1 or 10%"));
    lineGrid->addWidget(defaultLineUncertaintyEdit, 0, 3);
    lineGrid->addWidget(new QLabel(QStringLiteral("Seed")), 0, 4, Qt::AlignRight);
    seedSpin = new QSpinBox;
    seedSpin->setRange(0, std::numeric_limits<int>::max());
    seedSpin->setValue(1);
    lineGrid->addWidget(seedSpin, 0, 5);
    auto *gradeNote = new QLabel(QStringLiteral(
        "Each refit multiplies every line's A by a log-normal factor as wide as its accuracy grade "
        "(AAA 0.3 % … D 50 %, E 70 %); the result gives the spread of the refits beside the noise error."));
    gradeNote->setWordWrap(true);
    lineGrid->addWidget(gradeNote, 1, 0, 1, 6);
    layout->addWidget(lineDataGroup);
    layout->addWidget(createPlasmaGroup());
    layout->addStretch();
    return page;
}

QWidget *FitDialog::createPlasmaGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Plasma (the electron density is in the parameter table)"));
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Pressure [Pa]")), 0, 0, Qt::AlignRight);
    pressureEdit = numberField(QStringLiteral("0: no van der Waals widths"));
    grid->addWidget(pressureEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Electron temperature [K]")), 0, 2, Qt::AlignRight);
    electronTemperatureEdit = numberField(QStringLiteral("each species' start temperature"));
    grid->addWidget(electronTemperatureEdit, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Stark table")), 1, 0, Qt::AlignRight);
    starkTableEdit = new QLineEdit;
    starkTableEdit->setPlaceholderText(QStringLiteral("none: hydrogen's Balmer lines only"));
    grid->addWidget(starkTableEdit, 1, 1, 1, 3);
    auto *browse = new QPushButton(QStringLiteral("Browse"));
    browse->setObjectName(QStringLiteral("browseStarkTableButton"));
    browse->setAutoDefault(false);
    grid->addWidget(browse, 1, 4);
    connect(browse, &QPushButton::clicked, this, &FitDialog::browseStarkTable);
    return group;
}

QString FitDialog::responseFile() const
{
    return responseEdit->text().trimmed();
}

// Leaves out the first species, whose list is the form's, and rows with a blank path. The
// positions in the returned list therefore need not match the rows of the table.
QStringList FitDialog::otherSpeciesLineLists() const
{
    QStringList files;
    for (std::size_t k = 1; k < species.size(); ++k)
        if (!species[k].file->text().trimmed().isEmpty())
            files << species[k].file->text().trimmed();
    return files;
}

void FitDialog::browseStarkTable()
{
    const QString fileName = chooseStarkTableFile(this, QStringLiteral("Open Stark Table"));
    if (!fileName.isEmpty())
        starkTableEdit->setText(fileName);
}

void FitDialog::browseResponseFile()
{
    const QString fileName = chooseResponseFile(this, QStringLiteral("Open Response"));
    if (fileName.isEmpty())
        return;
    responseEdit->setText(fileName);
    // Setting the text from code does not emit editingFinished, so a chosen file has to be
    // announced here.
    noteResponseFile();
}

// Announces the response file only when it differs from the one announced last. Return and the
// loss of focus can both end the same edit, and startFit calls this as well, so without the
// comparison listeners would be told repeatedly about one file. The new name is stored before the
// signal goes out, so a listener that leads back here finds nothing to announce.
void FitDialog::noteResponseFile()
{
    if (responseFile() == shownResponse)
        return;
    shownResponse = responseFile();
    emit responseFileChanged(shownResponse);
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

// Overwrites the parameter table, the Doppler mass and the first species' line list with the
// form's values. The table's starts and Vary ticks reach the first species row through the
// mirrored fields. Further species, the response, the weights and the plasma fields are left as
// they are.
void FitDialog::loadFromForm()
{
    clearStatus();
    // Read as a run reads it: in the user's locale, converted from eV. Text
    // that is no temperature gives no start, rather than a start of 0 K.
    const QString typed = form->temperatureEdit1->text();
    const QString problem = temperatureProblem(typed, QStringLiteral("Temperature 1 in the settings form"));
    // An empty temperature is tested separately because it may raise no problem text and still
    // gives no start. The conversion below yields 0 for text it cannot read, a number that goes no
    // further than the defaults, as the start field is cleared in that case.
    const bool usable = problem.isEmpty() && !typed.trimmed().isEmpty();
    const double temperatureK =
        QString::fromStdString(temperatureText(typed, form->eVButton->isChecked())).toDouble();
    const std::vector<Fit::Parameter> defaults =
        Fit::defaultParameters(temperatureK, formNumber(form->gaussianEdit), formNumber(form->lorentzianEdit),
                               formNumber(form->scaleFactorEdit), formNumber(form->dopplerTempEdit));
    for (ParameterRow &row : rows) {
        for (const Fit::Parameter &parameter : defaults) {
            // Rows and defaults are paired by name. A row for which no default is given keeps what
            // it shows.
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
    species.front().file->setText(form->inputFileEdit->text());
    species.front().file->setToolTip(form->inputFileEdit->text());
    // A name already present is kept, so loading the form again does not undo what the user typed
    // there.
    if (species.front().name->text().trimmed().isEmpty())
        species.front().name->setText(QFileInfo(form->inputFileEdit->text()).completeBaseName());
    refreshMolecularCells(species.front(), form->inputFileEdit->text());
    // Has to come after clearStatus at the top, which would wipe the message.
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

// Reads the parameter table in row order and throws at the first field that is unusable, with the
// parameter's name in the message. Start values are required even for parameters held fixed.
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
        // The bounds are checked for varied parameters alone; a fixed one may lie outside them.
        // Equal bounds are refused, since they leave nothing to vary, whereas a start exactly on a
        // bound passes the next check.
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
    // The fields are read before the measured file is looked at, so a mistake in them is reported
    // first and the file is not read in vain.
    Fit::Problem problem = problemWithoutSpectrum();
    if (measuredFile.isEmpty())
        throw Fit::Error("No measured spectrum: choose a file to fit.");
    problem.measuredColumn = columnSpin->value();
    problem.measured = MeasuredSpectrum::read(measuredFile, columnSpin->value());
    return problem;
}

// Builds everything except the measured points, and throws at the first unusable input. The line
// list and the square width are taken from the settings form as it stands now, since the dialog
// has no fields of its own to edit them. The parameters must be read before the species, because
// speciesFromFields rearranges or replaces them.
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
    // NaN means an open end. It cannot be passed to fieldNumber as the value of a blank field,
    // where it would mark the field as required, so blank text is handled before the call.
    problem.rangeBegin = rangeBeginEdit->text().trimmed().isEmpty()
                             ? none
                             : fieldNumber(rangeBeginEdit, QStringLiteral("The start of the fit range"), none);
    problem.rangeEnd = rangeEndEdit->text().trimmed().isEmpty()
                           ? none
                           : fieldNumber(rangeEndEdit, QStringLiteral("The end of the fit range"), none);
    // Comparisons with NaN are false, so a range with one or both ends open passes. With both
    // given, 700 to 700 is refused just as 710 to 700 is.
    if (problem.rangeBegin >= problem.rangeEnd)
        throw Fit::Error("The fit range must run from the smaller to the larger wavelength.");
    problem.parameters = parametersFromFields();
    speciesFromFields(problem);
    labFromFields(problem);
    problem.robust = robustCheck->isChecked();
    return problem;
}

namespace {

// A row's T_vib start; empty: T_rot's. Throws naming the field.
double vibrationalStart(const FitDialog::SpeciesRow &row, const QString &field)
{
    if (row.vibrationalTemperature->text().trimmed().isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    return fieldNumber(row.vibrationalTemperature, field + QStringLiteral(": the start of T_vib"),
                       std::numeric_limits<double>::quiet_NaN());
}

bool variesVibrational(const FitDialog::SpeciesRow &row)
{
    // The tie is looked at as well because the disabled Vary box keeps its tick, which must not
    // count while T_vib follows T_rot.
    return row.varyVibrational->isChecked() && !row.vibrationalTied->isChecked();
}

// A molecular row's population.
Fit::PopulationKind populationOf(const FitDialog::SpeciesRow &row)
{
    return row.freePopulations->isChecked() ? Fit::PopulationKind::FreeVibrational : Fit::PopulationKind::TwoTemperatures;
}

} // namespace

// Adapts the parameter list for a single molecular line list, where the names carry no species
// prefix. The table's temperature is renamed to the rotational one with its start, bounds and Vary
// flag kept. Free populations then take the scale out, while the two-temperature case gains a
// T_vib.
void FitDialog::molecularFromFields(Fit::Problem &problem) const
{
    const SpeciesRow &first = species.front();
    problem.population = populationOf(first);
    problem.vibrationalTied = problem.population == Fit::PopulationKind::TwoTemperatures && first.vibrationalTied->isChecked();
    Fit::Species single;
    single.population = problem.population;
    Fit::SpeciesStart start;
    for (Fit::Parameter &parameter : problem.parameters)
        if (parameter.name == "temperature") {
            parameter.name = "rotational-temperature";
            start.temperature = parameter.start;
        }
    start.vibrationalTemperature = vibrationalStart(first, QStringLiteral("Species 1"));
    // The populations take the place of the scale, solved as it is.
    if (problem.population == Fit::PopulationKind::FreeVibrational) {
        const auto scale = std::find_if(problem.parameters.begin(), problem.parameters.end(),
                                        [](const Fit::Parameter &parameter) { return parameter.name == "scale"; });
        if (scale != problem.parameters.end())
            problem.parameters.erase(scale);
        return;
    }
    // The defaults are computed for one species just to obtain the T_vib entry with its bounds and
    // start; the other entries are dropped, as the table has already supplied them.
    for (Fit::Parameter parameter : Fit::defaultParameters({single}, {start}, 0, 0))
        if (parameter.name == "vibrational-temperature") {
            parameter.varied = variesVibrational(first);
            problem.parameters.push_back(parameter);
        }
}

// With a single row the problem's species list stays empty and the parameter table holds, adjusted
// if the list is molecular. With two or more rows each becomes a Fit::Species, and the parameter
// list is built anew with names such as "N2.temperature" for a species' own values and names
// without a dot for shared ones.
void FitDialog::speciesFromFields(Fit::Problem &problem) const
{
    if (species.size() < 2) {
        if (firstListMolecular())
            molecularFromFields(problem);
        return;
    }
    std::vector<Fit::SpeciesStart> starts;
    for (std::size_t s = 0; s < species.size(); ++s) {
        const SpeciesRow &row = species[s];
        Fit::Species one;
        one.name = row.name->text().trimmed();
        const QString field = QStringLiteral("Species %1 (%2)").arg(s + 1).arg(one.name);
        // The names become prefixes that are split off again at the first dot below. A name like
        // "N2.hot" would be cut into the owner "N2" and a key beginning with "hot.".
        if (one.name.contains(QLatin1Char('.')))
            throw Fit::InputError((field + QStringLiteral(": the name may not hold a dot.")).toStdString());
        one.lineListFile = s == 0 ? problem.lineListFile : row.file->text().trimmed();
        one.dopplerMass = s == 0 ? problem.dopplerMass
                                 : fieldNumber(row.mass, field + QStringLiteral(": the Doppler mass"),
                                               std::numeric_limits<double>::quiet_NaN());
        one.temperatureTie = row.tie->currentText();
        Fit::SpeciesStart start;
        const bool tied = !one.temperatureTie.isEmpty();
        // A tied row may leave its temperature blank, in which case 5000 fills the place; an
        // untied row must give a number. A blank Doppler temperature counts as 300 and a blank
        // broadening as 0.
        start.temperature = fieldNumber(row.temperature, field + QStringLiteral(": the start temperature"),
                                        tied ? 5000 : std::numeric_limits<double>::quiet_NaN());
        start.dopplerTemp = fieldNumber(row.dopplerTemp, field + QStringLiteral(": the Doppler temperature"), 300);
        start.broadening = fieldNumber(row.broadening, field + QStringLiteral(": the broadening"), 0);
        if (molecularListFile(one.lineListFile)) {
            one.population = populationOf(row);
            one.vibrationalTied = one.population == Fit::PopulationKind::TwoTemperatures && row.vibrationalTied->isChecked();
            start.vibrationalTemperature = vibrationalStart(row, field);
        }
        problem.species.push_back(one);
        starts.push_back(start);
    }
    Fit::checkSpecies(problem.species);

    // The shared parameters and the first species' come from the parameter
    // table; the others' starts and varied flags from their rows.
    const std::vector<Fit::Parameter> table = problem.parameters;
    // The starts this gives to shared parameters and to the first species are replaced in the loop
    // wherever the table has an entry of the same name; the other species keep theirs, which come
    // from their rows.
    problem.parameters = Fit::defaultParameters(problem.species, starts, 0, 0);
    const std::string firstName = problem.species.front().name.toStdString();
    for (Fit::Parameter &parameter : problem.parameters) {
        // For "N2.temperature" the dot is at position 2, so the owner is "N2" and the key
        // "temperature". A name without a dot has an empty owner and is shared.
        const auto dot = parameter.name.find('.');
        const std::string owner = dot == std::string::npos ? std::string() : parameter.name.substr(0, dot);
        const std::string key = dot == std::string::npos ? parameter.name : parameter.name.substr(dot + 1);
        if (owner.empty() || owner == firstName) {
            // The table's temperature is a molecular list's T_rot; T_vib is the row's.
            if (key == "vibrational-temperature") {
                // The table has no T_vib row. The start has already come in through starts, so
                // just the Vary flag is left to set.
                parameter.varied = variesVibrational(species.front());
                continue;
            }
            // The table calls this value "temperature" for atomic and molecular lists alike, so
            // the key is translated for the lookup, while the parameter keeps its own full name
            // when the values are copied.
            const std::string tableKey = key == "rotational-temperature" ? std::string("temperature") : key;
            for (const Fit::Parameter &fromTable : table)
                if (fromTable.name == tableKey)
                    parameter = Fit::Parameter{parameter.name, fromTable.start, fromTable.lower, fromTable.upper,
                                               fromTable.varied};
            continue;
        }
        // The search begins at 1, because the first species was dealt with above, and stops at the
        // last one without comparing its name. With three species and the third as owner, index 1
        // does not match, and index 2 ends the loop because 2 + 1 is not below 3.
        std::size_t index = 1;
        while (index + 1 < problem.species.size() && problem.species[index].name.toStdString() != owner)
            ++index;
        const SpeciesRow &row = species[index];
        if (key == "temperature" || key == "rotational-temperature")
            parameter.varied = row.varyTemperature->isChecked();
        else if (key == "vibrational-temperature")
            parameter.varied = variesVibrational(row);
        else if (key == "doppler-temp")
            parameter.varied = row.varyDopplerTemp->isChecked();
        else if (key == "broadening")
            parameter.varied = row.varyBroadening->isChecked();
        // These species have no bound fields, so the limits are those of the defaults, and the
        // message states them because the user cannot see them in the table. The last four texts
        // are filled in by a single call, so a species name that contains a percent sign and a
        // digit is not itself taken for a place marker.
        if (parameter.varied && (parameter.start < parameter.lower || parameter.start > parameter.upper))
            throw Fit::InputError(QStringLiteral("Species %1 (%2): the start of %3 must lie between %4 and %5.")
                                      .arg(index + 1)
                                      .arg(problem.species[index].name, QString::fromStdString(key),
                                           numberText(parameter.lower), numberText(parameter.upper))
                                      .toStdString());
    }
}

void FitDialog::labFromFields(Fit::Problem &problem) const
{
    problem.responseFile = responseFile();
    problem.weights = weightsCombo->currentIndex() == 1 ? Fit::Problem::Weights::Poisson : Fit::Problem::Weights::Uniform;
    // Each setting goes through the builder in a call of its own, so that an error carries the
    // label of the field at fault. Only the one member filled in is taken from the result.
    problem.gain = readByBuilder(QStringLiteral("Gain"), [&](Fit::ProblemText &text) { text.gain = gainEdit->text(); }).gain;
    problem.readNoise = readByBuilder(QStringLiteral("Read noise"), [&](Fit::ProblemText &text) {
                            text.readNoise = readNoiseEdit->text();
                        }).readNoise;
    problem.exclusions = readByBuilder(QStringLiteral("Exclusions"), [&](Fit::ProblemText &text) {
                             // Splits at commas and skips empty pieces, so "696.0-697.2, 810-812"
                             // gives two ranges and an empty field gives none. The builder judges
                             // the ranges themselves.
                             for (const QString &range : exclusionsEdit->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
                                 text.exclusions << range.trimmed();
                         }).exclusions;
    problem.saturation = readByBuilder(QStringLiteral("Saturation"), [&](Fit::ProblemText &text) {
                             text.saturation = saturationEdit->text();
                         }).saturation;
    // The number of refits, the default uncertainty and the seed are read together, so a fault in
    // one of them is reported under their common label.
    const Fit::Problem lineData = readByBuilder(QStringLiteral("Line-data uncertainty"), [&](Fit::ProblemText &text) {
        if (lineDataRunsSpin->value() > 0)
            text.lineDataRuns = QString::number(lineDataRunsSpin->value());
        text.defaultLineUncertainty = defaultLineUncertaintyEdit->text();
        text.seed = QString::number(seedSpin->value());
    });
    problem.lineDataRuns = lineData.lineDataRuns;
    problem.defaultLineUncertainty = lineData.defaultLineUncertainty;
    problem.seed = lineData.seed;
    plasmaFromFields(problem);
}

// The two numbers go through the builder as text, blank ones included, so the builder decides what
// a blank means. The Stark table is passed on as a path and is not opened here.
void FitDialog::plasmaFromFields(Fit::Problem &problem) const
{
    problem.pressure = readByBuilder(QStringLiteral("Pressure"), [&](Fit::ProblemText &text) {
                           text.pressure = pressureEdit->text().trimmed();
                       }).pressure;
    problem.electronTemperature = readByBuilder(QStringLiteral("Electron temperature"), [&](Fit::ProblemText &text) {
                                      text.electronTemperature = electronTemperatureEdit->text().trimmed();
                                  }).electronTemperature;
    problem.starkTableFile = starkTableEdit->text().trimmed();
}

// Does nothing while a fit runs. The whole problem is built before the job is touched, so an input
// error leaves nothing to undo: the message is shown and the buttons stay as they were.
void FitDialog::startFit()
{
    if (job->isRunning())
        return;
    clearStatus();
    // Catches a response file whose edit has not been announced yet, so that listeners know of it
    // before the fit begins.
    noteResponseFile();
    Fit::Problem problem;
    try {
        problem = problemFromFields();
    } catch (const std::exception &error) {
        progressLabel->setText(QStringLiteral("Check the input"));
        showError(QString::fromStdString(error.what()));
        return;
    }
    progressLabel->setText(QStringLiteral("Fitting %1 points...").arg(problem.measured.x.size()));
    // Both flags must be reset before the job starts, or the reports of this fit would be judged
    // by the last one. The point count above is likewise read first, since the problem is then
    // moved into the job.
    stopRequested = false;
    iterated = false;
    job->start(std::move(problem));
    setRunning(true);
}

// Only asks the job to stop. The Fit button stays disabled until the job's finished or failed
// signal leads to setRunning(false), so a second fit cannot start while the first is winding down.
void FitDialog::cancelFit()
{
    if (!job->isRunning())
        return;
    job->cancel();
    stopRequested = true;
    cancelButton->setEnabled(false);
    progressLabel->setText(QStringLiteral("Cancelling..."));
}

// Reached from the Close button and from the Escape key. The fit is cancelled before the dialog
// hides, and since stopRequested is then set, a result that still arrives opens no window.
void FitDialog::reject()
{
    cancelFit();
    QDialog::reject();
}

void FitDialog::showProgress(const Fit::Progress &progress)
{
    // A report that arrives after the stop would overwrite "Cancelling..." with an iteration
    // count.
    if (stopRequested)
        return;
    // Lets fitFailed tell a fit that broke down on the way from input that was refused before the
    // first iteration.
    iterated = true;
    progressLabel->setText(QStringLiteral("Iteration %1   χ² = %2")
                               .arg(progress.iteration)
                               .arg(QString::number(progress.chi2, 'g', 6)));
}

// The flag stopRequested counts besides the result's own, because a fit may come to its end just
// before the stop reaches it; the user asked for no result, so none is shown. Lack of convergence
// is no failure here: the window opens all the same and the label says so.
void FitDialog::fitFinished(const Fit::Result &result)
{
    setRunning(false);
    if (result.cancelled || stopRequested) {
        progressLabel->setText(QStringLiteral("Cancelled after %1 iterations").arg(result.iterations));
        return;
    }
    // With everything held fixed the model is merely compared with the data, so neither
    // "Converged" nor an iteration count would mean anything.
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

// Keeps Fit and Cancel opposite, so that one of them can be pressed at a time; cancelFit then
// disables Cancel too until the job ends.
void FitDialog::setRunning(bool running)
{
    fitButton->setEnabled(!running);
    cancelButton->setEnabled(running);
    // A range of zero to zero makes the bar a busy indicator.
    busyBar->setRange(0, running ? 0 : 1);
    // At rest the range is 0 to 1 and the value 0, which shows an empty bar.
    busyBar->setValue(0);
}

// While a fit runs the texts describe it, so loading the form in the meantime must not wipe them.
void FitDialog::clearStatus()
{
    if (job->isRunning())
        return;
    progressLabel->setText(QStringLiteral("Not started"));
    messageLabel->clear();
}

// Changes the message alone. The progress label is set by the callers, which know whether the
// input or the fit was at fault.
void FitDialog::showError(const QString &text)
{
    messageLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    messageLabel->setText(text);
}
