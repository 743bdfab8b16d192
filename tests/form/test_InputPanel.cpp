// The settings form: its fields, their labels, the record they feed, the
// required-field check and the per-panel temperatures.

#include "InputPanel.h"
#include "Settings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QLocale>
#include <QScopeGuard>

namespace {

// Ties one input field to its label and to the record string it feeds. The last two members are
// pointers to members, not to live objects, so one constant table serves each newly built
// InputPanel: panel.*field gives the widget and panel.settings->*member gives the string.
struct ConnectedField
{
    // Used twice: as the name of the test row and as the text expected beside the field. It is
    // read back with fromLatin1, so it has to stay within Latin-1.
    const char *label;
    QLineEdit *InputPanel::*field;
    std::string Settings::*member;
};

// Every connected field with the record member it must feed.
const ConnectedField connectedFields[] = {
    {"Lorentzian [nm]", &InputPanel::lorentzianEdit, &Settings::gammali},
    {"Gaussian [nm]", &InputPanel::gaussianEdit, &Settings::gammagi},
    {"Square Width [nm]", &InputPanel::squareWidthEdit, &Settings::square},
    {"Beginning [nm]", &InputPanel::beginningEdit, &Settings::wsa},
    {"Ending [nm]", &InputPanel::endingEdit, &Settings::wsz},
    {"Wavenumber?", &InputPanel::wavenumberEdit, &Settings::cfalt},
    {"Doppler mass [amu]", &InputPanel::dopplerMassEdit, &Settings::dopplerMass},
    {"Input File", &InputPanel::inputFileEdit, &Settings::file},
    {"Run Name", &InputPanel::runNameEdit, &Settings::outFile},
    {"Camera Pixel Width", &InputPanel::pixelWidthEdit, &Settings::wsd},
    {"Broadening scale factor", &InputPanel::scaleFactorEdit, &Settings::scaleFactor},
};

// The fields inputsValid() insists on, in its order.
QLineEdit *InputPanel::*const requiredFields[] = {
    &InputPanel::wavenumberEdit, &InputPanel::lorentzianEdit,  &InputPanel::gaussianEdit,
    &InputPanel::beginningEdit,  &InputPanel::endingEdit,      &InputPanel::pixelWidthEdit,
    &InputPanel::squareWidthEdit, &InputPanel::scaleFactorEdit, &InputPanel::inputFileEdit,
    &InputPanel::runNameEdit,
};

// The text of the label in the same grid row as the widget.
QString labelBeside(QWidget *widget)
{
    // Relies on the widget having a parent whose own layout is the grid. With another kind of
    // layout the result is an empty string, so the caller's comparison fails with a readable
    // message instead of crashing.
    auto *grid = qobject_cast<QGridLayout *>(widget->parentWidget()->layout());
    if (!grid)
        return {};
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
    // The widget's own column is ignored and the label is taken from column 0. The helper
    // therefore works for a button further along the row too, which browseRunName() uses.
    QLayoutItem *item = grid->itemAtPosition(row, 0);
    auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
    return label ? label->text() : QString();
}

// Looks at the direct parent alone. A field wrapped in another widget inside the group would give
// an empty title.
QString groupTitleOf(QWidget *widget)
{
    auto *group = qobject_cast<QGroupBox *>(widget->parentWidget());
    return group ? group->title() : QString();
}

} // namespace

// Qt Test calls each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without the suffix then runs once per row. The test bodies each build their own
// InputPanel, so edits and unit choices do not carry over from one to the next.
class TestInputPanel : public QObject
{
    Q_OBJECT

private slots:
    void startsWithBuiltInDefaults();
    void groupsAreStackedInOrder();
    void fieldFeedsRecord_data();
    void fieldFeedsRecord();
    void temperatureFieldsFeedNothing();
    void inputsValid_data();
    void inputsValid();
    void getCurrentSettings_data();
    void getCurrentSettings();
    void temperaturesReadInTheUserLocale_data();
    void temperaturesReadInTheUserLocale();
    void otherPanelNumbersKeepTemperature_data();
    void otherPanelNumbersKeepTemperature();
    void unitSwitchWaitsForNextRequest();
    void browseInputFile();
    void browseRunName();
    void keysNeitherBrowseNorHide();
};

// Pins the state of an untouched panel. It is not valid yet, because the filled-in Doppler
// defaults are not among the required fields and those start empty.
void TestInputPanel::startsWithBuiltInDefaults()
{
    InputPanel panel;
    QVERIFY(!panel.inputsValid());
    QCOMPARE(panel.runButton->text(), QStringLiteral("Run Simulation"));
    QVERIFY(panel.kelvinButton->isChecked());
    QVERIFY(!panel.eVButton->isChecked());
    QCOMPARE(panel.kelvinButton->text(), QStringLiteral("Kelvin"));
    QCOMPARE(panel.eVButton->text(), QStringLiteral("eV"));
    QCOMPARE(panel.dopplerMassEdit->text(), QStringLiteral("14"));
    QCOMPARE(panel.dopplerTempEdit->text(), QStringLiteral("300"));
    // Read-only blocks typing by the user, not setText(), so both the browse button and these
    // tests can still fill the field.
    QVERIFY(panel.inputFileEdit->isReadOnly());
    QVERIFY(!panel.runNameEdit->isReadOnly());

    // The mass reaches the record through its connection; the Doppler
    // temperature waits for the first getCurrentSettings().
    QCOMPARE(panel.settings->dopplerMass, std::string("14"));
    QVERIFY(panel.settings->dopplerTemp.empty());
    QVERIFY(panel.settings->temp.empty());
    // Doppler mass is skipped because it is the one connected field with a default, 14. The label
    // is passed as the failure message to show which field was not empty.
    for (const ConnectedField &entry : connectedFields) {
        if (entry.field != &InputPanel::dopplerMassEdit)
            QVERIFY2((panel.*entry.field)->text().isEmpty(), entry.label);
    }

    // Picking eV releases Kelvin: the two buttons are exclusive.
    panel.eVButton->click();
    QVERIFY(!panel.kelvinButton->isChecked());
}

// Walks the panel's top-level layout once, collecting group titles in order and noting where the
// run button sits. Layout items that hold no widget give a null pointer, which qobject_cast
// accepts, so they are passed over.
void TestInputPanel::groupsAreStackedInOrder()
{
    InputPanel panel;
    QLayout *layout = panel.layout();
    QVERIFY(qobject_cast<QVBoxLayout *>(layout));
    QStringList titles;
    int runButtonIndex = -1;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *widget = layout->itemAt(i)->widget();
        if (auto *group = qobject_cast<QGroupBox *>(widget))
            titles << group->title();
        if (widget == panel.runButton)
            runButtonIndex = i;
    }
    QCOMPARE(titles, QStringList({"Apparatus Profile", "Wavelengths", "Temperature",
                                  "Doppler Broadening", "Input/Output Files", "Other Input"}));
    // The six groups take positions 0 to 5, so the button belongs at 6 and the label below it at
    // 7. Adding a group shifts both numbers.
    QCOMPARE(runButtonIndex, 6);
    // The spare height goes to the label under the button.
    QCOMPARE(qobject_cast<QVBoxLayout *>(layout)->stretch(7), 10);
    // fieldFeedsRecord() checks labels but not groups, and its table leaves out the temperature
    // fields, so a few of these are spot-checked here.
    QCOMPARE(groupTitleOf(panel.temperatureEdit3), QStringLiteral("Temperature"));
    QCOMPARE(labelBeside(panel.temperatureEdit3), QStringLiteral("Temperature 3"));
    QCOMPARE(labelBeside(panel.dopplerTempEdit), QStringLiteral("Doppler temp. [K]"));
    QCOMPARE(groupTitleOf(panel.pixelWidthEdit), QStringLiteral("Other Input"));
}

void TestInputPanel::fieldFeedsRecord_data()
{
    // The column carries an index into connectedFields, since a plain int needs no metatype
    // registration while pointers to members would.
    QTest::addColumn<int>("entry");
    for (int i = 0; i < int(std::size(connectedFields)); ++i)
        QTest::newRow(connectedFields[i].label) << i;
}

// Checks that a change made by setText() reaches the record at once, without getCurrentSettings().
// A connection to textEdited would fail here, because that signal is not sent for changes made by
// the program.
void TestInputPanel::fieldFeedsRecord()
{
    QFETCH(int, entry);
    const ConnectedField &expected = connectedFields[entry];
    InputPanel panel;
    QLineEdit *field = panel.*expected.field;

    QCOMPARE(labelBeside(field), QString::fromLatin1(expected.label));

    // Text goes over exactly as typed, blanks and all; non-Latin-1 survives.
    const QString typed = QStringLiteral(" 1,5 κ/日本 ");
    field->setText(typed);
    // fromStdString() decodes UTF-8, so the texts match only if the panel stored UTF-8. A Latin-1
    // conversion would lose the Greek and Japanese characters.
    QCOMPARE(QString::fromStdString(panel.settings->*expected.member), typed);
    // Clearing has to pass through as well, or the record would keep the old text while the field
    // looks empty.
    field->clear();
    QVERIFY((panel.settings->*expected.member).empty());
}

// Fills the five temperature fields and leaves out getCurrentSettings(), so both record strings
// must still be empty. Unlike the connected fields, these are read on request.
void TestInputPanel::temperatureFieldsFeedNothing()
{
    InputPanel panel;
    for (QLineEdit *field : {panel.temperatureEdit1, panel.temperatureEdit2,
                             panel.temperatureEdit3, panel.temperatureEdit4,
                             panel.dopplerTempEdit})
        field->setText(QStringLiteral("4321"));
    QVERIFY(panel.settings->temp.empty());
    QVERIFY(panel.settings->dopplerTemp.empty());
    QCOMPARE(labelBeside(panel.temperatureEdit1), QStringLiteral("Temperature 1"));
    QCOMPARE(labelBeside(panel.temperatureEdit4), QStringLiteral("Temperature 4"));
}

// Besides the two rows with everything filled, there is one row for each required field left empty
// on its own. That proves each is needed separately, which a single all-empty row could not.
void TestInputPanel::inputsValid_data()
{
    QTest::addColumn<int>("emptyField"); // index into requiredFields, -1 for none
    QTest::addColumn<QString>("filler");
    QTest::addColumn<bool>("valid");

    QTest::newRow("all filled") << -1 << "x" << true;
    QTest::newRow("blanks count as filled") << -1 << " " << true;
    // These names label the rows and are paired with requiredFields by index. Both lists need the
    // same order, and this one must grow with the other because the loop runs to the size of
    // requiredFields.
    const char *names[] = {"Wavenumber?", "Lorentzian", "Gaussian", "Beginning", "Ending",
                           "Camera Pixel Width", "Square Width", "Broadening scale factor",
                           "Input File", "Run Name"};
    for (int i = 0; i < int(std::size(requiredFields)); ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1 empty").arg(names[i]))) << i << "x" << false;
}

void TestInputPanel::inputsValid()
{
    QFETCH(int, emptyField);
    QFETCH(QString, filler);
    QFETCH(bool, valid);

    InputPanel panel;
    // When emptyField is -1 no index matches, so each required field receives the filler.
    for (int i = 0; i < int(std::size(requiredFields)); ++i)
        (panel.*requiredFields[i])->setText(i == emptyField ? QString() : filler);
    // Temperatures and Doppler fields are not required.
    panel.dopplerTempEdit->clear();
    // The Doppler fields start as 14 and 300, so they have to be emptied here; otherwise their
    // defaults would hide a check that wrongly required them.
    panel.dopplerMassEdit->clear();
    QCOMPARE(panel.inputsValid(), valid);
}

void TestInputPanel::getCurrentSettings_data()
{
    QTest::addColumn<int>("panelNumber");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<bool>("inElectronvolt");
    QTest::addColumn<QString>("dopplerTemperature");
    QTest::addColumn<QString>("expectedTemp");
    QTest::addColumn<QString>("expectedDopplerTemp");

    // Numbers are written with six significant digits, in the style of default C++ stream output:
    // 123456.7 rounds to 123457. In the last row 1234567 has seven digits before the point, so it
    // turns into 1.23457e+06.
    QTest::newRow("six significant digits") << 1 << "123456.7" << false << "300"
                                            << "123457" << "300";
    // In eV mode the panel temperature is multiplied by 11600, so 0.5 gives 5800. The Doppler
    // temperature is labelled in kelvin and stays 300 whichever unit is picked.
    QTest::newRow("eV times 11600, Doppler stays") << 2 << "0.5" << true << "300"
                                                   << "5800" << "300";
    QTest::newRow("one eV") << 3 << "1" << true << "300" << "11600" << "300";
    // Text that cannot be read as a number gives 0 rather than an error or an empty string. The
    // next row shows the same with eV chosen, where 0 times 11600 is still 0.
    QTest::newRow("empty is zero") << 4 << "" << false << "" << "0" << "0";
    QTest::newRow("not a number is zero") << 1 << "hot" << true << "cold" << "0" << "0";
    QTest::newRow("large in exponent form") << 2 << "3000000" << false << "1234567"
                                            << "3e+06" << "1.23457e+06";
}

void TestInputPanel::getCurrentSettings()
{
    QFETCH(int, panelNumber);
    QFETCH(QString, temperature);
    QFETCH(bool, inElectronvolt);
    QFETCH(QString, dopplerTemperature);
    QFETCH(QString, expectedTemp);
    QFETCH(QString, expectedDopplerTemp);

    InputPanel panel;
    QLineEdit *temperatureFields[] = {panel.temperatureEdit1, panel.temperatureEdit2,
                                      panel.temperatureEdit3, panel.temperatureEdit4};
    // The other panels' fields hold values that must not be picked up.
    for (QLineEdit *field : temperatureFields)
        field->setText(QStringLiteral("999"));
    // Panel numbers count from 1 while the array counts from 0, so the rows of this test must stay
    // within 1 to 4.
    temperatureFields[panelNumber - 1]->setText(temperature);
    panel.dopplerTempEdit->setText(dopplerTemperature);
    (inElectronvolt ? panel.eVButton : panel.kelvinButton)->click();

    // Created after the fields and the unit are set, so the counts below cover just the two
    // requests: none from panelTemperature() and one from getCurrentSettings().
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    // Asked ahead of the run, silently, it names the same temperature.
    const std::string ahead = panel.panelTemperature(panelNumber);
    QCOMPARE(log.count(), 0);
    Settings *record = panel.getCurrentSettings(panelNumber);

    // The caller gets the panel's own record, not a copy, so a later request or edit changes what
    // this pointer shows.
    QCOMPARE(record, panel.settings);
    QCOMPARE(QString::fromStdString(ahead), expectedTemp);
    QCOMPARE(QString::fromStdString(record->temp), expectedTemp);
    QCOMPARE(QString::fromStdString(record->dopplerTemp), expectedDopplerTemp);
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.at(0).at(0).toString(),
             QStringLiteral("InputPanel::getCurrentSettings() -> Returning current settings "
                            "for panel number = %1").arg(panelNumber));
}

// Under a comma-decimal locale the temperature fields take the user's own
// numbers, and the C form still works; other fields stay text.
void TestInputPanel::temperaturesReadInTheUserLocale_data()
{
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<bool>("inElectronvolt");
    QTest::addColumn<QString>("dopplerTemperature");
    QTest::addColumn<QString>("expectedTemp");
    QTest::addColumn<QString>("expectedDopplerTemp");

    // Input may use a comma, but the record is written with a decimal point whatever the locale.
    QTest::newRow("decimal comma") << "1500,5" << false << "300,25" << "1500.5" << "300.25";
    // In German the dot separates groups of three digits, so 1500.5 is not a valid German number
    // and is read in the C form instead.
    QTest::newRow("decimal point still read") << "1500.5" << false << "300.25" << "1500.5" << "300.25";
    QTest::newRow("comma in eV") << "0,5" << true << "300" << "5800" << "300";
    // The text 12.000 is valid both ways, as twelve thousand in German and as twelve in the C
    // form. Expecting 12000 fixes the order: the user's locale is tried first.
    QTest::newRow("grouped thousands") << "12.000" << false << "1.000,5" << "12000" << "1000.5";
    // Two commas fit neither form, and the Doppler text contains the letter O instead of zeros, so
    // both give 0.
    QTest::newRow("neither form is zero") << "1,5,5" << false << "3OO" << "0" << "0";
}

void TestInputPanel::temperaturesReadInTheUserLocale()
{
    QFETCH(QString, temperature);
    QFETCH(bool, inElectronvolt);
    QFETCH(QString, dopplerTemperature);
    QFETCH(QString, expectedTemp);
    QFETCH(QString, expectedDopplerTemp);

    // A default-constructed QLocale holds the current default, saved here before it is replaced. A
    // failing QCOMPARE returns from the function early, so the scope guard restores it on each way
    // out; otherwise later tests would run under German rules. The panel is built after the
    // switch, so its construction and its reading both use the new locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });

    InputPanel panel;
    panel.temperatureEdit2->setText(temperature);
    panel.dopplerTempEdit->setText(dopplerTemperature);
    panel.beginningEdit->setText(QStringLiteral("750,5"));
    (inElectronvolt ? panel.eVButton : panel.kelvinButton)->click();

    Settings *record = panel.getCurrentSettings(2);
    QCOMPARE(QString::fromStdString(record->temp), expectedTemp);
    QCOMPARE(QString::fromStdString(record->dopplerTemp), expectedDopplerTemp);
    // The engine's own fields reach it as typed.
    QCOMPARE(record->wsa, std::string("750,5"));
}

// The values 0 and 5 lie just outside the valid range of 1 to 4, one on each side.
void TestInputPanel::otherPanelNumbersKeepTemperature_data()
{
    QTest::addColumn<int>("panelNumber");
    QTest::newRow("0") << 0;
    QTest::newRow("5") << 5;
}

// Seeds the record with 7000 through panel 1, then changes the Doppler text and the unit before
// asking for a panel that does not exist. The temperature must stay as it was, not be converted to
// 7000 times 11600, while the Doppler temperature is still refreshed and the message still sent.
void TestInputPanel::otherPanelNumbersKeepTemperature()
{
    QFETCH(int, panelNumber);
    InputPanel panel;
    panel.temperatureEdit1->setText(QStringLiteral("7000"));
    panel.getCurrentSettings(1);
    panel.dopplerTempEdit->setText(QStringLiteral("450.5"));
    panel.eVButton->click();

    QSignalSpy log(&panel, &InputPanel::debugPanel);
    Settings *record = panel.getCurrentSettings(panelNumber);

    QCOMPARE(record, panel.settings);
    QCOMPARE(record->temp, std::string("7000"));
    QCOMPARE(record->dopplerTemp, std::string("450.5"));
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.at(0).at(0).toString(),
             QStringLiteral("InputPanel::getCurrentSettings() -> Returning current settings "
                            "for panel number = %1").arg(panelNumber));
}

// Clicking eV alone leaves the record at 2. The next request reads the field again in the new unit
// and gives 2 times 11600, which is 23200.
void TestInputPanel::unitSwitchWaitsForNextRequest()
{
    InputPanel panel;
    panel.temperatureEdit1->setText(QStringLiteral("2"));
    panel.getCurrentSettings(1);
    QCOMPARE(panel.settings->temp, std::string("2"));

    panel.eVButton->click();
    QCOMPARE(panel.settings->temp, std::string("2"));
    panel.getCurrentSettings(1);
    QCOMPARE(panel.settings->temp, std::string("23200"));
}

void TestInputPanel::browseInputFile()
{
    InputPanel panel;
    QStringList captions;
    QList<QWidget *> parents;
    QString answer = QStringLiteral("/data/ä/αβγ-lines.csv");
    // Stands in for the file dialog, which would otherwise wait for a user. It captures answer by
    // reference, so changing that variable later changes what the next click receives.
    panel.chooseOpenFileName = [&](QWidget *parent, const QString &caption) {
        parents << parent;
        captions << caption;
        return answer;
    };
    // The button is looked up by object name, so renaming it in the panel breaks this test. The
    // check that follows stops the test before a null pointer is used.
    auto *browse = panel.findChild<QPushButton *>(QStringLiteral("browseInputFileButton"));
    QVERIFY(browse);
    QCOMPARE(browse->text(), QStringLiteral("Browse"));

    browse->click();
    QCOMPARE(panel.inputFileEdit->text(), answer);
    // The path reaches the engine as UTF-8, so it can be opened again.
    QCOMPARE(QString::fromStdString(panel.settings->file), answer);

    // Keeps a copy, because answer is about to be emptied to play a cancelled dialog. An empty
    // reply must leave both the field and the record unchanged.
    const QString chosen = answer;
    answer.clear(); // the user cancels
    browse->click();
    QCOMPARE(panel.inputFileEdit->text(), chosen);
    QCOMPARE(QString::fromStdString(panel.settings->file), chosen);
    // Two entries show that the cancelled click asked as well, and the parents list shows that the
    // panel itself was passed as dialog parent both times.
    QCOMPARE(captions, QStringList({"Select a file", "Select a file"}));
    QCOMPARE(parents, QList<QWidget *>({&panel, &panel}));
}

// Follows the same contract as browseInputFile(), but through the save dialog and into outFile.
void TestInputPanel::browseRunName()
{
    InputPanel panel;
    QString answer = QStringLiteral("/tmp/runs/argon");
    QStringList captions;
    QList<QWidget *> parents;
    panel.chooseSaveFileName = [&](QWidget *parent, const QString &caption) {
        parents << parent;
        captions << caption;
        return answer;
    };
    auto *browse = panel.findChild<QPushButton *>(QStringLiteral("browseRunNameButton"));
    QVERIFY(browse);
    QCOMPARE(browse->text(), QStringLiteral("Browse"));
    QCOMPARE(labelBeside(browse), QStringLiteral("Run Name"));

    browse->click();
    QCOMPARE(panel.runNameEdit->text(), answer);
    QCOMPARE(QString::fromStdString(panel.settings->outFile), answer);

    answer.clear();
    browse->click();
    QCOMPARE(panel.runNameEdit->text(), QStringLiteral("/tmp/runs/argon"));
    QCOMPARE(captions, QStringList({"Select a file", "Select a file"}));
    QCOMPARE(parents, QList<QWidget *>({&panel, &panel}));
}

// Return and Escape can press a default button or hide the window when a form behaves like a
// dialog. Here they must do neither while a temperature field has the keyboard.
void TestInputPanel::keysNeitherBrowseNorHide()
{
    InputPanel panel;
    int dialogs = 0;
    panel.chooseOpenFileName = [&](QWidget *, const QString &) { ++dialogs; return QString(); };
    // The copied function still refers to the same counter, so dialogs counts both kinds of
    // request.
    panel.chooseSaveFileName = panel.chooseOpenFileName;
    QSignalSpy runs(panel.runButton, &QPushButton::clicked);
    panel.show();
    // The window must really be on screen first, or the visibility check at the end would say
    // nothing about Escape.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    panel.temperatureEdit1->setFocus();
    QTest::keyClick(panel.temperatureEdit1, Qt::Key_Return);
    QTest::keyClick(panel.temperatureEdit1, Qt::Key_Escape);

    QCOMPARE(dialogs, 0);
    QCOMPARE(runs.count(), 0);
    QVERIFY(panel.isVisible());
}

// Supplies main() with the application object that widgets need, then runs the slots. The moc
// include after it is required because a Q_OBJECT class is declared in this source file rather
// than in a header.
QTEST_MAIN(TestInputPanel)
#include "test_InputPanel.moc"
