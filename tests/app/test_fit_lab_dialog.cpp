/*
 * Drives the fit dialog through its widgets inside a main window and checks the outcome against
 * the fit library called directly. Before the tests, one made-up spectrum and one response curve
 * are written to a temporary directory. Most tests then fill the settings form, open the dialog
 * from the menu and edit its fields; the form comes first because the dialog takes its first
 * species from it. A test either inspects the problem the dialog would fit, or clicks Fit, waits
 * for it to go idle and reads the result window or the message. Two tests build a result window
 * from a made-up result instead.
 */
#include "DataGraph.h"
#include "CalculationPanel.h"
#include "Fit.h"
#include "FitDialog.h"
#include "FitResultWindow.h"
#include "Graph.h"
#include "GraphTools.h"
#include "InputPanel.h"
#include "MainWindow.h"
#include "ModalCloser.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// The temperatures in kelvin that the spectrum is made with. The fits start from 8000 and 4000
// instead, so a fit that never moved its starts would not pass.
constexpr double argonTemperature = 9000;
constexpr double nitrogenTemperature = 2500;
// The wavelength range in nm, shared by the written spectrum and the form, so that the dialog fits
// exactly what was written. It has to contain the band at 427.8 nm, and the short response in
// badResponseIsNamed_data counts on it reaching 432.
constexpr double first = 415;
constexpr double last = 432;

// The macro has to expand to a string literal, since it is joined to its neighbour at compile
// time.
QString example(const char *name)
{
    return QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/") + QLatin1String(name);
}

// This list lies one level above the source directory, in a sibling directory named shared, so
// that directory has to be present too.
QString nitrogenList()
{
    return QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/n2plus-first-negative.csv");
}

// A response falling linearly from 1 at 400 nm to 0.4 at 900 nm: two
// points, so that linear interpolation gives the formula exactly.
double responseAt(double x)
{
    // At 755 nm, for example, this gives 1 - 0.6 * 355 / 500 = 0.574.
    // overlayIsDividedByTheResponse multiplies by this same function, so it must stay in step with
    // the two points writeResponse puts in the file.
    return 1.0 - 0.6 * (x - 400) / 500;
}

// Replaces a file that already exists. A failed QVERIFY returns from this helper alone: the test
// is marked as failed, but its caller runs on.
void writeText(const QString &fileName, const QString &text)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(text.toUtf8());
}

// The two data lines come out as 400,1 and 900,0.4. Both ends are short decimals, so nothing of
// the line is lost in the conversion to text.
void writeResponse(const QString &fileName)
{
    writeText(fileName, QStringLiteral("# wavelength_nm,response\n400,%1\n900,%2\n").arg(responseAt(400)).arg(responseAt(900)));
}

// Ar I lines among the N2+ band at 427.8 nm, seen through the response, by
// the fit library's own model at known values (nothing varied returns the
// model at the starts; each species' share is scaled), with seeded noise.
void writeTwoSpeciesSpectrum(const QString &fileName, const QString &response)
{
    Fit::Problem problem;
    problem.measured.fileName = fileName;
    // The slack of 1e-9 keeps the last point: 850 additions of 0.02 lead from 415 to 432, and
    // their rounding could end just above 432 and drop it.
    for (double x = first; x <= last + 1e-9; x += 0.02) {
        problem.measured.x.push_back(x);
        // Zeros are enough here, because the counts that get written are built from the shares the
        // run returns and not from these values.
        problem.measured.y.push_back(0.0);
    }
    Fit::Species argon{QStringLiteral("argon-I"), example("argon-I.csv"), 40, {}};
    Fit::Species nitrogen{QStringLiteral("n2plus"), nitrogenList(), 28, {}};
    problem.species = {argon, nitrogen};
    problem.responseFile = response;
    Fit::SpeciesStart argonStart{argonTemperature, 1, 300};
    Fit::SpeciesStart nitrogenStart{nitrogenTemperature, 1, 300};
    // 0.03 and 0.005 are the Gaussian and Lorentzian widths that fillForm enters, so the dialog's
    // fit assumes the same instrument the spectrum was made with.
    problem.parameters = Fit::defaultParameters(problem.species, {argonStart, nitrogenStart}, 0.03, 0.005);
    // With every parameter fixed the run has nothing to adjust. The baseline starts at 0 because
    // its 100 counts are added by hand further down.
    for (Fit::Parameter &entry : problem.parameters) {
        entry.varied = false;
        if (entry.name == "baseline")
            entry.start = 0;
    }
    const Fit::Result clean = Fit::run(problem);
    // The loop below indexes shares and peaks by species, so the count has to be right before it
    // starts.
    QCOMPARE(clean.shares.size(), std::size_t(2));
    // Ar I peaks at 6000 counts, the band at 10000, over 100 counts of baseline.
    const std::vector<double> peaks{6000, 10000};
    // Sized by the x values the run returned, since these counts are written out beside them and
    // filled from shares of the same grid.
    std::vector<double> y(clean.x.size(), 100.0);
    for (std::size_t s = 0; s < 2; ++s) {
        // Each share is scaled by its own maximum: where the argon share is at half its top, it
        // adds 6000 * 0.5 = 3000 counts. The check on the next line keeps a share of zeros from
        // causing a division by zero.
        const double top = *std::max_element(clean.shares[s].begin(), clean.shares[s].end());
        QVERIFY(top > 0);
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] += peaks[s] * clean.shares[s][i] / top;
    }

    // The fixed seed gives the same noise on every run with a given standard library, so a failure
    // can be repeated. A spread of 20 counts is 0.2 % of the band's peak of 10000.
    std::mt19937 generator(11);
    std::normal_distribution<double> noise(0.0, 20.0);
    QString text = QStringLiteral("# two species through a response\n");
    for (std::size_t i = 0; i < clean.x.size(); ++i)
        text += QString::number(clean.x[i], 'g', 10) + QLatin1Char(',')
                + QString::number(y[i] + noise(generator), 'g', 10) + QLatin1Char('\n');
    writeText(fileName, text);
}

// Returns a pointer into the result's own list, so it is good for as long as that result lives and
// its list is unchanged. A name that is not there gives nullptr, which callers check before the
// first use of a key.
const Fit::ParameterResult *parameter(const Fit::Result &result, const std::string &name)
{
    for (const Fit::ParameterResult &entry : result.parameters)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// The parameter's key is the row's vertical header, so each row needs a header item. Gives -1 when
// no row has the name, which some tests use to show that a parameter is absent.
int tableRow(const QTableWidget *table, const QString &name)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->verticalHeaderItem(row)->text() == name)
            return row;
    return -1;
}

// A click on a shown box's indicator, where a user clicks; a box in a
// table cell is wider than its indicator.
void clickBox(QCheckBox *box)
{
    // The style works out the indicator's place from the box's current size and state, which
    // initFrom copies into the option. The box therefore has to be laid out and on a visible page
    // before this is called.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// Looks one level deep, in the menus of the menu bar and not in their submenus. The mnemonic mark
// & is taken out of the menu title before comparing, but an action's text has to match exactly,
// dots included. Gives nullptr when nothing matches.
QAction *menuAction(MainWindow &window, const QString &menuTitle, const QString &text)
{
    for (QAction *menu : window.menuBar()->actions()) {
        if (menu->text().remove(QLatin1Char('&')) != menuTitle || !menu->menu())
            continue;
        for (QAction *action : menu->menu()->actions())
            if (action->text() == text)
                return action;
    }
    return nullptr;
}

} // namespace

// Qt Test calls initTestCase first and then each private slot as a test, once per row where a slot
// of the same name ending in _data supplies rows. The tests share the files in the temporary
// directory but no widgets: each one builds its own windows.
class FitLabDialogTest : public QObject
{
    Q_OBJECT

private:
    // Deletes the directory and all that was written there when the test object is destroyed.
    QTemporaryDir dir;
    // This path and the response's are set in initTestCase and read from then on; no test changes
    // them.
    QString measuredFile;
    QString response;

    // Enters the conditions of the argon part of the spectrum, except for the temperature, which
    // is 8000 where the spectrum has 9000. The fit therefore has a distance to cover.
    static void fillForm(InputPanel *form)
    {
        form->wavenumberEdit->setText("1");
        form->lorentzianEdit->setText("0.005");
        form->gaussianEdit->setText("0.03");
        form->beginningEdit->setText(QString::number(first));
        form->endingEdit->setText(QString::number(last));
        form->pixelWidthEdit->setText("0.02");
        form->squareWidthEdit->setText("0");
        form->scaleFactorEdit->setText("1");
        form->inputFileEdit->setText(example("argon-I.csv"));
        form->runNameEdit->setText("lab");
        form->dopplerMassEdit->setText("40");
        form->dopplerTempEdit->setText("300");
        form->kelvinButton->click();
        form->temperatureEdit1->setText("8000");
    }

    // Fills the form before the dialog opens, because the dialog's first species row and starting
    // values come from it. A test that changes the form afterwards has to call loadFromForm. Gives
    // nullptr when the menu action or the dialog does not exist, so callers check the result
    // first.
    FitDialog *openDialog(MainWindow &window)
    {
        fillForm(window.settingsForm());
        QAction *action = menuAction(window, QStringLiteral("Fit"), QStringLiteral("Fit Measured Spectrum..."));
        if (!action)
            return nullptr;
        // The dialog is fetched straight after this call, so the action has to open it and return,
        // not wait until it is closed.
        action->trigger();
        FitDialog *dialog = window.fitDialog();
        if (dialog)
            dialog->measuredFileEdit->setText(measuredFile);
        return dialog;
    }

    // Adds the N2+ band through the dialog's button, with its start of 4000 K.
    static void addNitrogen(FitDialog *dialog)
    {
        // Stands in for the file chooser, so that the click on the button below gets its path
        // without a file dialog waiting for a user.
        dialog->chooseLineListFile = [](QWidget *, const QString &) { return nitrogenList(); };
        QTest::mouseClick(dialog->addSpeciesButton, Qt::LeftButton);
        QCOMPARE(dialog->speciesRows().size(), std::size_t(2));
        const FitDialog::SpeciesRow &row = dialog->speciesRows()[1];
        // A new row takes its name from the file name without its ending. The short name set next
        // becomes the prefix of the species' parameter keys, such as n2plus.scale, which the tests
        // look up.
        QCOMPARE(row.name->text(), QString("n2plus-first-negative"));
        row.name->setText("n2plus");
        row.temperature->setText("4000");
        row.mass->setText("28");
    }

    // Gives the fit up to two minutes and returns false if it is still running then. Input that is
    // refused before a fit starts leaves the dialog idle, and the wait ends at once.
    static bool waitUntilIdle(FitDialog *dialog)
    {
        QElapsedTimer waited;
        waited.start();
        // qWait keeps the event loop going, so the dialog can receive the end of its fit; a plain
        // sleep would hold those events back.
        while (dialog->isRunning() && waited.elapsed() < 120000)
            QTest::qWait(10);
        return !dialog->isRunning();
    }

private slots:
    // The response is written before the spectrum, because making the spectrum runs the fit
    // library with that file. If a check fails here, Qt Test skips the tests.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Anything written under a relative path now lands in the temporary directory instead of
        // where the test was started.
        QDir::setCurrent(dir.path());
        response = dir.filePath("response.csv");
        writeResponse(response);
        measuredFile = dir.filePath("two-species.csv");
        writeTwoSpeciesSpectrum(measuredFile, response);
    }

    // The dialog's species table and response field give the fit that the
    // library gives for the same problem written out by hand, and it finds
    // the temperatures the spectrum was made with.
    void twoSpeciesThroughAResponse()
    {
        ModalCloser closer;
        MainWindow window;
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        // The first row is the form's line list and follows the parameter table.
        QCOMPARE(dialog->speciesRows().size(), std::size_t(1));
        QCOMPARE(dialog->speciesRows()[0].name->text(), QString("argon-I"));
        QCOMPARE(dialog->speciesRows()[0].temperature->text().toDouble(), 8000.0);
        QCOMPARE(dialog->speciesRows()[0].mass->text(), QString("40"));
        addNitrogen(dialog);
        // The band was made with one temperature: T_vib tied to T_rot is that model.
        QTest::mouseClick(dialog->speciesRows()[1].vibrationalTied, Qt::LeftButton);
        // A tied T_vib follows T_rot and is no longer a value of its own to vary, so its box has
        // to be greyed out.
        QVERIFY(!dialog->speciesRows()[1].varyVibrational->isEnabled());
        dialog->chooseResponseFile = [this](QWidget *, const QString &) { return response; };
        QTest::mouseClick(dialog->findChild<QPushButton *>("browseResponseButton"), Qt::LeftButton);
        QCOMPARE(dialog->responseFile(), response);

        // The spy has to exist before the click, or a window opened early would not be counted.
        QSignalSpy opened(dialog, &FitDialog::resultWindowOpened);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        QVERIFY2(opened.count() == 1, qPrintable(dialog->messageLabel->text()));
        FitResultWindow *window1 = dialog->latestResultWindow();
        const Fit::Result &shown = window1->result();

        // The same problem by hand: the runner's defaults for two species.
        Fit::Problem problem;
        // This problem is built without reading anything back from the dialog, so a field the
        // dialog drops or mixes up shows as a difference in the fitted values.
        problem.measured = MeasuredSpectrum::read(measuredFile);
        // The second species' last two values, two temperatures and true, match the tie clicked in
        // the dialog above.
        problem.species = {{QStringLiteral("argon-I"), example("argon-I.csv"), 40, {}},
                           {QStringLiteral("n2plus"), nitrogenList(), 28, {}, Fit::PopulationKind::TwoTemperatures, true}};
        problem.responseFile = response;
        problem.parameters =
            Fit::defaultParameters(problem.species, {{8000, 1, 300}, {4000, 1, 300}}, 0.03, 0.005);
        // Scale is given here without a species, while the loop below compares argon-I.scale and
        // n2plus.scale one by one.
        Fit::setVaried(problem.parameters, QStringLiteral("argon-I.temperature,n2plus.rotational-temperature,scale,baseline"));
        const Fit::Result expected = Fit::run(problem);

        for (const char *name : {"argon-I.temperature", "n2plus.rotational-temperature", "argon-I.scale", "n2plus.scale",
                                 "baseline"}) {
            const Fit::ParameterResult *got = parameter(shown, name);
            const Fit::ParameterResult *want = parameter(expected, name);
            QVERIFY2(got && want, name);
            QVERIFY2(got->varied, name);
            // Relative to the expected value, with a tiny absolute part for a value near zero. For
            // 9000 K the two fits may differ by 0.009 K.
            QVERIFY2(std::abs(got->value - want->value) <= 1e-6 * std::abs(want->value) + 1e-12,
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(name).arg(got->value).arg(want->value)));
            // Listed in the window under the same key.
            const int row = tableRow(window1->parameterTable, QString::fromLatin1(name));
            QVERIFY2(row >= 0, name);
            // The table shows six significant digits, so the fitted value is rounded the same way
            // before comparing: 9001.23456 becomes 9001.23.
            QCOMPARE(window1->parameterTable->item(row, 0)->text().toDouble(), QString::number(got->value, 'g', 6).toDouble());
        }
        // Both temperatures the spectrum was made with, within three standard errors.
        for (const auto &[name, truth] : {std::pair<std::string, double>{"argon-I.temperature", argonTemperature},
                                          std::pair<std::string, double>{"n2plus.rotational-temperature", nitrogenTemperature}}) {
            const Fit::ParameterResult *found = parameter(shown, name);
            // An error of 20 K would allow anything less than 60 K off. An error that is not a
            // number makes the comparison false, so it fails here too. The loop above has already
            // shown that both keys exist.
            QVERIFY2(std::abs(found->value - truth) < 3 * found->error,
                     qPrintable(QStringLiteral("%1 ± %2").arg(found->value).arg(found->error)));
        }

        // Each species' share is drawn as its own curve.
        QStringList labels;
        for (const PlotCurve &curve : window1->spectrumGraph->extraCurves())
            labels << curve.label;
        // Comparing whole lists also fixes the order: data, full model, then the species in the
        // order of the table's rows.
        QCOMPARE(labels, QStringList({"measured", "best model", "argon-I", "n2plus"}));

        // Apply to Form takes the first species' temperature, the form's line
        // list's, and nothing of the second.
        InputPanel *form = window.settingsForm();
        QTest::mouseClick(window1->applyButton, Qt::LeftButton);
        const double applied = form->temperatureEdit1->text().toDouble();
        // The form receives the value with six significant digits, so the fitted temperature is
        // rounded likewise.
        QCOMPARE(applied, QString::number(parameter(shown, "argon-I.temperature")->value, 'g', 6).toDouble());
        QVERIFY2(window1->messageLabel->text().contains("Temperature 1"), qPrintable(window1->messageLabel->text()));
        QVERIFY(!window1->messageLabel->text().contains("n2plus"));
    }

    // Each Vary box of a species' row varies that species' own parameter and
    // no other, in the problem a fit or a batch starts from.
    void speciesVaryBoxesVaryTheirOwnParameter_data()
    {
        // Each row names the one box that is to end up ticked; the other three have to end up
        // clear.
        QTest::addColumn<QString>("checked");
        QTest::newRow("rotational temperature") << "rotational-temperature";
        QTest::newRow("vibrational temperature") << "vibrational-temperature";
        QTest::newRow("Doppler temperature") << "doppler-temp";
        QTest::newRow("broadening") << "broadening";
    }

    // Brings the four boxes of the second species into the wanted state and reads the problem the
    // dialog makes of them. No fit is run, since the varied flags are already in that problem.
    void speciesVaryBoxesVaryTheirOwnParameter()
    {
        QFETCH(QString, checked);
        ModalCloser closer;
        MainWindow window;
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        addNitrogen(dialog);
        const FitDialog::SpeciesRow &row = dialog->speciesRows()[1];
        // The band's list is molecular: its temperature is T_rot, beside T_vib.
        QVERIFY(row.varyVibrational->isEnabled() && row.vibrationalTied->isEnabled());
        // The argon list is not molecular and has no T_vib, so its row offers nothing to tie.
        QVERIFY(!dialog->speciesRows()[0].vibrationalTied->isEnabled());
        const std::vector<std::pair<QString, QCheckBox *>> boxes{{"rotational-temperature", row.varyTemperature},
                                                                 {"vibrational-temperature", row.varyVibrational},
                                                                 {"doppler-temp", row.varyDopplerTemp},
                                                                 {"broadening", row.varyBroadening}};
        // Clicks just the boxes whose state is wrong, since a click on a right one would undo it.
        // The test therefore does not depend on which boxes a new row has ticked.
        for (const auto &[key, box] : boxes)
            if (box->isChecked() != (key == checked))
                QTest::mouseClick(box, Qt::LeftButton);
        const Fit::Problem problem = dialog->problemWithoutSpectrum();
        for (const auto &[key, box] : boxes) {
            const std::string name = "n2plus." + key.toStdString();
            const auto found = std::find_if(problem.parameters.begin(), problem.parameters.end(),
                                            [&](const Fit::Parameter &p) { return p.name == name; });
            // A parameter that is held fixed still has to be listed, with its flag off; one that
            // is missing counts as a failure.
            QVERIFY2(found != problem.parameters.end(), name.c_str());
            QVERIFY2(found->varied == (key == checked), name.c_str());
        }
    }

    // A response the fit cannot use is named in the dialog, and no result opens.
    void badResponseIsNamed_data()
    {
        // The text is the response file's content, and where is what the message has to contain
        // besides the file's name.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("where");
        // The response ends at 420 nm while the fit range runs to 432, the end that has to be
        // named.
        QTest::newRow("gap over the range") << "short.csv" << "400,1\n420,0.9\n" << "432";
        // The zero at 425 nm lies inside the fitted range of 415 to 432, between values above zero
        // on both sides.
        QTest::newRow("zero inside") << "zero.csv" << "400,1\n425,0\n450,0.5\n" << "425";
        // Empty text means the file is not written at all, so the message has to name the path
        // that cannot be read.
        QTest::newRow("missing") << "absent.csv" << QString() << "absent.csv";
    }

    void badResponseIsNamed()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, text);
        QFETCH(QString, where);
        const QString path = dir.filePath(fileName);
        // Clears away a file of that name, so that the row for a missing file really finds none.
        QFile::remove(path);
        if (!text.isEmpty())
            writeText(path, text);

        ModalCloser closer;
        MainWindow window;
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        dialog->responseEdit->setText(path);
        QSignalSpy opened(dialog, &FitDialog::resultWindowOpened);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        // No result window may open, not even one beside an error message.
        QCOMPARE(opened.count(), 0);
        const QString message = dialog->messageLabel->text();
        QVERIFY2(message.contains(fileName) && message.contains(where), qPrintable(message));
    }

    // Fields the dialog reads with the runner's builder name themselves.
    void badFieldsAreNamed_data()
    {
        // The first column picks the input to change in badFieldsAreNamed, the second is what goes
        // into it, and the third is what the message has to contain.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        // The first item is a proper range; the second, 720, has no end.
        QTest::newRow("exclusion") << "exclusions" << "700-710, 720" << "Exclusions";
        QTest::newRow("gain") << "gain" << "-2" << "Gain";
        QTest::newRow("saturation") << "saturation" << "lots" << "Saturation";
        // The message has to give the row's number, counted from 1, together with the species'
        // name.
        QTest::newRow("species temperature") << "temperature2" << "hot" << "Species 2 (n2plus)";
        // Gives the second species the name of the first, so their parameter keys would no longer
        // differ.
        QTest::newRow("species name") << "name2" << "argon-I" << "argon-I";
        // Uses no text: this row ties the two species to each other.
        QTest::newRow("tie in a circle") << "ties" << "" << "argon-I";
        QTest::newRow("negative pressure") << "pressure" << "-5" << "Pressure";
        QTest::newRow("electron temperature") << "electronTemperature" << "hot" << "Electron temperature";
    }

    void badFieldsAreNamed()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, named);
        ModalCloser closer;
        MainWindow window;
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        addNitrogen(dialog);
        const FitDialog::SpeciesRow &second = dialog->speciesRows()[1];
        // A field name that matches none of these branches ends in the last one, which sets the
        // ties. A new row in the data needs its own branch here, or it would test the circle
        // instead.
        if (field == "exclusions")
            dialog->exclusionsEdit->setText(text);
        else if (field == "gain")
            dialog->gainEdit->setText(text);
        else if (field == "saturation")
            dialog->saturationEdit->setText(text);
        else if (field == "temperature2")
            second.temperature->setText(text);
        else if (field == "name2")
            second.name->setText(text);
        else if (field == "pressure")
            dialog->pressureEdit->setText(text);
        else if (field == "electronTemperature")
            dialog->electronTemperatureEdit->setText(text);
        else {
            // Each species now follows the other, which leaves neither of them with a value of its
            // own to follow.
            dialog->speciesRows()[0].tie->setCurrentText("n2plus");
            second.tie->setCurrentText("argon-I");
        }
        QSignalSpy opened(dialog, &FitDialog::resultWindowOpened);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        QCOMPARE(opened.count(), 0);
        const QString message = dialog->messageLabel->text();
        QVERIFY2(message.contains(named), qPrintable(message));
        // The dialog has fields, not the runner's options.
        QVERIFY2(!message.contains("--"), qPrintable(message));
        QCOMPARE(dialog->progressLabel->text(), QString("Check the input"));
    }

    // With refits over the line data the window shows both errors, and the
    // dialog passed the count, the default uncertainty and the seed: the
    // library given them by hand spreads the same.
    void lineDataGivesTwoErrors()
    {
        ModalCloser closer;
        MainWindow window;
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        // The bundled spectrum's instrument.
        window.settingsForm()->gaussianEdit->setText("0.1");
        window.settingsForm()->lorentzianEdit->setText("0.01");
        // The dialog took its values when it opened, so the two widths changed since then have to
        // be fetched again. The range is entered after this, because the form still holds 415 to
        // 432.
        dialog->loadFromForm();
        dialog->measuredFileEdit->setText(example("argon-I-measured.csv"));
        dialog->rangeBeginEdit->setText("695");
        dialog->rangeEndEdit->setText("855");
        dialog->lineDataRunsSpin->setValue(8);
        // Written as a percentage here, and as the fraction 0.2 in the problem built by hand
        // below.
        dialog->defaultLineUncertaintyEdit->setText("20%");
        // The refits draw random line data, so both fits need the same seed for their spreads to
        // agree.
        dialog->seedSpin->setValue(5);
        QSignalSpy opened(dialog, &FitDialog::resultWindowOpened);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        QVERIFY2(opened.count() == 1, qPrintable(dialog->messageLabel->text()));
        FitResultWindow *result = dialog->latestResultWindow();
        QTableWidget *table = result->parameterTable;
        QCOMPARE(table->columnCount(), 5);
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("± Noise"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("± Line data (8 refits)"));

        // With a single line list the keys have no species prefix, hence plain temperature below.
        // The numbers given to defaultParameters are the form's: 8000 K, widths 0.1 and 0.01,
        // scale 1 and Doppler temperature 300.
        Fit::Problem problem;
        problem.measured = MeasuredSpectrum::read(example("argon-I-measured.csv"));
        problem.lineListFile = example("argon-I.csv");
        problem.dopplerMass = 40;
        problem.rangeBegin = 695;
        problem.rangeEnd = 855;
        problem.parameters = Fit::defaultParameters(8000, 0.1, 0.01, 1, 300);
        problem.lineDataRuns = 8;
        problem.defaultLineUncertainty = 0.2;
        problem.seed = 5;
        const Fit::Result expected = Fit::run(problem);
        const Fit::ParameterResult *want = parameter(expected, "temperature");
        // Without a spread above zero, the comparison below could pass on two fits that never
        // varied the line data.
        QVERIFY(want && want->errorLineData > 0);

        const int row = tableRow(table, "temperature");
        QVERIFY(row >= 0);
        const double noise = table->item(row, 1)->text().toDouble();
        const double lineData = table->item(row, 2)->text().toDouble();
        QVERIFY(noise > 0);
        // Errors are shown with three significant digits, so 43.2178 would be compared as 43.2.
        QCOMPARE(lineData, QString::number(want->errorLineData, 'g', 3).toDouble());
        QCOMPARE(noise, QString::number(want->error, 'g', 3).toDouble());
        // A fixed parameter has neither.
        const int fixed = tableRow(table, "slope");
        QVERIFY(table->item(fixed, 2)->text().isEmpty());
    }

    // The panels' measured overlay is divided by the dialog's response: a
    // spectrum recorded as panel 1's times the response comes back as panel
    // 1's, and the legend says which side was corrected.
    // The form's molecular list alone: the table's temperature is T_rot, the
    // row's T_vib and its Vary box join it, and the tie box ties them; the
    // fit takes that problem and the window lists both temperatures.
    void molecularFormListHasTwoTemperatures()
    {
        // Opens the dialog by itself instead of through openDialog, because the line list has to
        // be replaced after the form is filled and before the dialog reads it.
        ModalCloser closer;
        MainWindow window;
        fillForm(window.settingsForm());
        window.settingsForm()->inputFileEdit->setText(nitrogenList());
        QAction *action = menuAction(window, QStringLiteral("Fit"), QStringLiteral("Fit Measured Spectrum..."));
        QVERIFY(action);
        action->trigger();
        FitDialog *dialog = window.fitDialog();
        QVERIFY(dialog);
        dialog->measuredFileEdit->setText(measuredFile);
        // The boxes are clicked on their indicators later on, which needs a dialog that is shown
        // and laid out.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The species table's page in view, as a user's click on its tab gives.
        auto *tabs = dialog->findChild<QTabWidget *>();
        QVERIFY(tabs);
        // Finds the page by asking which one contains the species table, so the order of the tabs
        // does not matter.
        for (int page = 0; page < tabs->count(); ++page)
            if (tabs->widget(page)->isAncestorOf(dialog->speciesTable))
                tabs->setCurrentIndex(page);
        const FitDialog::SpeciesRow &row = dialog->speciesRows()[0];
        QVERIFY(row.vibrationalTied->isVisible());
        QVERIFY(row.vibrationalTied->isEnabled() && row.varyVibrational->isEnabled());
        QVERIFY(row.varyVibrational->isChecked());
        // Chosen to differ from the form's 8000, so that the checks below would notice the two
        // starts being swapped.
        row.vibrationalTemperature->setText("6000");

        // The pointer leads into the problem passed in. Where that problem is a temporary, as in
        // the checks after the click on the Vary box, it has to be used within the same statement.
        const auto named = [](const Fit::Problem &problem, const std::string &name) -> const Fit::Parameter * {
            for (const Fit::Parameter &p : problem.parameters)
                if (p.name == name)
                    return &p;
            return nullptr;
        };
        const Fit::Problem untied = dialog->problemWithoutSpectrum();
        QVERIFY(untied.population == Fit::PopulationKind::TwoTemperatures);
        QVERIFY(!untied.vibrationalTied);
        // The single temperature must be gone, not listed beside the two that replace it.
        QVERIFY(!named(untied, "temperature"));
        const Fit::Parameter *rotational = named(untied, "rotational-temperature");
        const Fit::Parameter *vibrational = named(untied, "vibrational-temperature");
        QVERIFY(rotational && vibrational);
        QCOMPARE(rotational->start, 8000.0);
        QVERIFY(rotational->varied);
        QCOMPARE(vibrational->start, 6000.0);
        QVERIFY(vibrational->varied);

        // The table's Vary box is T_rot's, the row's T_vib's.
        clickBox(row.varyTemperature);
        QVERIFY(!named(dialog->problemWithoutSpectrum(), "rotational-temperature")->varied);
        QVERIFY(named(dialog->problemWithoutSpectrum(), "vibrational-temperature")->varied);
        // A second click ticks the box again, so that the fit below varies both temperatures.
        clickBox(row.varyTemperature);

        QSignalSpy opened(dialog, &FitDialog::resultWindowOpened);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        QVERIFY2(opened.count() == 1, qPrintable(dialog->messageLabel->text()));
        QTableWidget *table = dialog->latestResultWindow()->parameterTable;
        for (const char *name : {"rotational-temperature", "vibrational-temperature"}) {
            const int at = tableRow(table, QString::fromLatin1(name));
            QVERIFY2(at >= 0, name);
            QCOMPARE(table->item(at, 3)->text(), QString("yes"));
        }

        // Tying leaves T_vib in the problem but fixes it, whereas free populations further down
        // remove it.
        clickBox(row.vibrationalTied);
        QVERIFY(!row.vibrationalTemperature->isEnabled());
        const Fit::Problem tied = dialog->problemWithoutSpectrum();
        QVERIFY(tied.vibrationalTied);
        QVERIFY(!named(tied, "vibrational-temperature")->varied);
        QVERIFY(named(tied, "rotational-temperature")->varied);

        // Free populations: T_rot stays, the scale and T_vib give way to one
        // population per v', and the window lists them.
        clickBox(row.vibrationalTied);
        // The tie has been taken off just before, so this starts from two independent temperatures
        // again.
        clickBox(row.freePopulations);
        QVERIFY(!row.varyVibrational->isEnabled());
        const Fit::Problem free = dialog->problemWithoutSpectrum();
        QVERIFY(free.population == Fit::PopulationKind::FreeVibrational);
        QVERIFY(!named(free, "scale") && !named(free, "vibrational-temperature"));
        QVERIFY(named(free, "rotational-temperature")->varied);
        QTest::mouseClick(dialog->fitButton, Qt::LeftButton);
        QVERIFY(waitUntilIdle(dialog));
        // The spy has counted since the first fit, so two means that this fit opened a window of
        // its own.
        QVERIFY2(opened.count() == 2, qPrintable(dialog->messageLabel->text()));
        QTableWidget *freeTable = dialog->latestResultWindow()->parameterTable;
        QVERIFY(tableRow(freeTable, "scale") < 0);
        QVERIFY(tableRow(freeTable, "rotational-temperature") >= 0);
        QStringList populations;
        for (int at = 0; at < freeTable->rowCount(); ++at)
            if (freeTable->verticalHeaderItem(at)->text().startsWith("population-v"))
                populations << freeTable->verticalHeaderItem(at)->text();
        // A single population would not show that the scale was split up by v', so at least two
        // are asked for.
        QVERIFY2(populations.size() >= 2, qPrintable(populations.join(", ")));
    }

    // The electron density's row, the pressure, the electron temperature and
    // the Stark table reach the problem, with and without a second species.
    void plasmaFieldsReachTheProblem_data()
    {
        QTest::addColumn<bool>("twoSpecies");
        QTest::newRow("one line list") << false;
        QTest::newRow("two species") << true;
    }

    // Sets the plasma fields through the dialog and reads them back from the problem, then empties
    // them and reads again. Running it with a second species shows that these values belong to the
    // whole fit: the density's key stays electron-density, without a prefix.
    void plasmaFieldsReachTheProblem()
    {
        QFETCH(bool, twoSpecies);
        ModalCloser closer;
        MainWindow window;
        FitDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        if (twoSpecies)
            addNitrogen(dialog);
        // Both ends of the search come from separate calls, so parameterRows has to hand out the
        // same container each time and not a copy.
        const auto row = std::find_if(dialog->parameterRows().begin(), dialog->parameterRows().end(),
                                      [](const FitDialog::ParameterRow &r) { return r.name == "electron-density"; });
        QVERIFY(row != dialog->parameterRows().end());
        QVERIFY(!row->vary->isChecked());
        QTest::mouseClick(row->vary, Qt::LeftButton);
        row->start->setText("3e21");
        dialog->pressureEdit->setText("2500");
        dialog->electronTemperatureEdit->setText("11000");
        // No file is written under this name. The test checks that the path arrives in the problem
        // and runs no fit that would read it.
        const QString table = dir.filePath("stark.csv");
        dialog->chooseStarkTableFile = [&](QWidget *, const QString &) { return table; };
        QTest::mouseClick(dialog->findChild<QPushButton *>("browseStarkTableButton"), Qt::LeftButton);
        QCOMPARE(dialog->starkTableEdit->text(), table);

        const Fit::Problem problem = dialog->problemWithoutSpectrum();
        QCOMPARE(problem.pressure, 2500.0);
        QCOMPARE(problem.electronTemperature, 11000.0);
        QCOMPARE(problem.starkTableFile, table);
        const auto density = std::find_if(problem.parameters.begin(), problem.parameters.end(),
                                          [](const Fit::Parameter &p) { return p.name == "electron-density"; });
        QVERIFY(density != problem.parameters.end());
        QVERIFY(density->varied);
        QCOMPARE(density->start, 3e21);

        // Empty fields are the plasma of a fit without electrons or gas.
        dialog->pressureEdit->clear();
        dialog->electronTemperatureEdit->clear();
        dialog->starkTableEdit->clear();
        // An empty number field counts as 0 here, while text such as hot is refused in
        // badFieldsAreNamed.
        const Fit::Problem plain = dialog->problemWithoutSpectrum();
        QCOMPARE(plain.pressure, 0.0);
        QCOMPARE(plain.electronTemperature, 0.0);
        QVERIFY(plain.starkTableFile.isEmpty());
    }

    // The result window quotes n_e per m^3 and per cm^3 (1 m^-3 = 1e-6 cm^-3,
    // so 4.2e21 +- 3.5e19 m^-3 is 4.2e15 +- 3.5e13 cm^-3), and says when the
    // data did not determine it.
    void resultWindowShowsTheDensityInBothUnits_data()
    {
        // The last column is how the label's text has to begin; where it is empty, the label has
        // to be empty and hidden.
        QTest::addColumn<bool>("varied");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("error");
        QTest::addColumn<bool>("undetermined");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fitted") << true << 4.2e21 << 3.5e19 << false << "n_e = 4.2e+21 ± 3.5e+19 m⁻³ = 4.2e+15 ± 3.5e+13 cm⁻³";
        QTest::newRow("fixed") << false << 1e22 << 0.0 << false << "n_e = 1e+22 m⁻³ = 1e+16 cm⁻³ (fixed)";
        // A density without a usable error: the label must give neither the value 2e19 nor the
        // error, just the statement.
        QTest::newRow("undetermined") << true << 2e19 << std::nan("") << true << "n_e: not determined by the data";
        QTest::newRow("no electrons") << false << 0.0 << 0.0 << false << "";
    }

    void resultWindowShowsTheDensityInBothUnits()
    {
        QFETCH(bool, varied);
        QFETCH(double, value);
        QFETCH(double, error);
        QFETCH(bool, undetermined);
        QFETCH(QString, shown);
        Fit::Result result;
        // Each entry holds name, value, error, unit and whether it was varied. The window is fed
        // this directly, so the numbers in the label are known without a fit.
        result.parameters = {{"temperature", 9000, 40, "K", true}, {"electron-density", value, error, "m^-3", varied}};
        if (undetermined)
            result.undetermined = {"electron-density"};
        FitResultWindow window(result, "balmer.csv", nullptr, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString text = window.electronDensityLabel->text();
        // Every string starts with an empty one, so the row without electrons has to ask for an
        // empty text itself. The other rows compare the beginning and allow more text to follow.
        QVERIFY2(shown.isEmpty() ? text.isEmpty() : text.startsWith(shown), qPrintable(text));
        // isVisible is true only while the window itself is shown, which is why the test shows it
        // and waits first.
        QCOMPARE(window.electronDensityLabel->isVisible(), !shown.isEmpty());
    }

    // A fit of many varied parameters (free populations of many v') keeps
    // its result window on a 1366 x 768 screen.
    void manyParametersFitTheScreen()
    {
        // Twelve varied parameters make twelve table rows and a correlation table of twelve by
        // twelve. The values themselves are fillers, as the test looks at nothing but the window's
        // size.
        Fit::Result result;
        const int count = 12;
        for (int v = 0; v < count; ++v) {
            result.parameters.push_back({"n2plus.population-v" + std::to_string(v), 1, 0.01, "", true});
            result.correlationNames.push_back(result.parameters.back().name);
        }
        result.correlation.assign(count, std::vector<double>(count, 0.1));
        FitResultWindow window(result, "many.csv", nullptr, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // On a wider screen the size check below would prove little, so the test fails there
        // instead of passing. It has to be run on a display of at most 1366 pixels in width.
        QVERIFY2(screen.width() <= 1366, "the test runs on the laptop screen");
        QVERIFY2(window.width() <= screen.width() && window.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(window.width()).arg(window.height())));
    }

    // Writes panel 1's calculated curve to a file, multiplied by the response, and opens that file
    // as a measured spectrum. Dividing by the same response then has to give the curve back point
    // by point, so the expected values are the panel's own.
    void overlayIsDividedByTheResponse()
    {
        ModalCloser closer;
        MainWindow window;
        window.showNormal();
        window.resize(1600, 1000);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        InputPanel *form = window.settingsForm();
        fillForm(form);
        form->beginningEdit->setText("745");
        form->endingEdit->setText("765");
        form->pixelWidthEdit->setText("0.05");
        form->temperatureEdit1->setText("7000");
        form->runButton->click();
        Graph *graph = window.calculationPanel(1)->dataGraph()->graph;
        // The range of 20 nm in steps of 0.05 makes about 400 points; an empty or tiny curve would
        // let the comparison below pass on nothing. The graph is read right after the click, so
        // the run has to be finished by then.
        QVERIFY(graph->pointCount() > 100);

        QString text;
        // Seventeen significant digits carry a double through text unchanged. The factor 1e-9 puts
        // the recording on another scale than the panel, and the overlay has to come back at the
        // panel's height.
        for (std::size_t i = 0; i < graph->xData().size(); ++i)
            text += QString::number(graph->xData()[i], 'g', 17) + QLatin1Char(',')
                    + QString::number(graph->yData()[i] * 1e-9 * responseAt(graph->xData()[i]), 'g', 17)
                    + QLatin1Char('\n');
        const QString recorded = dir.filePath("recorded.csv");
        writeText(recorded, text);
        // The chooser refers to the local path and does not copy it, so the path has to outlive
        // its use on the next line.
        window.graphTools()->setFileChoosers([&](QWidget *, const QString &, const QString &) { return recorded; }, {});
        window.graphTools()->openMeasuredSpectrum();
        QCOMPARE(graph->extraCurves().size(), std::size_t(1));
        QCOMPARE(graph->extraCurves()[0].label, QString("Measured (recorded.csv)"));

        QAction *action = menuAction(window, QStringLiteral("Fit"), QStringLiteral("Fit Measured Spectrum..."));
        // The overlay is already drawn when the dialog opens, so choosing a response has to update
        // a curve that exists.
        action->trigger();
        FitDialog *dialog = window.fitDialog();
        dialog->chooseResponseFile = [this](QWidget *, const QString &) { return response; };
        QTest::mouseClick(dialog->findChild<QPushButton *>("browseResponseButton"), Qt::LeftButton);

        const PlotCurve &overlay = graph->extraCurves().at(0);
        QCOMPARE(overlay.label, QString("Measured (recorded.csv) ÷ response (response.csv)"));
        const double top = *std::max_element(graph->yData().begin(), graph->yData().end());
        QCOMPARE(overlay.y.size(), graph->yData().size());
        // The tolerance is measured against the highest point, because points near zero could not
        // meet a relative error of their own.
        for (std::size_t i = 0; i < overlay.y.size(); ++i)
            QVERIFY2(std::abs(overlay.y[i] - graph->yData()[i]) <= 1e-9 * top, qPrintable(QString::number(i)));

        // Without a response the overlay is the measured spectrum again.
        dialog->responseEdit->clear();
        // Clearing the field from code does not emit editingFinished, which a user causes by
        // pressing Enter or leaving the field, so it is raised by hand.
        QMetaObject::invokeMethod(dialog->responseEdit, "editingFinished");
        // The curve is fetched again instead of using the earlier reference, since the change may
        // have replaced the list it pointed into.
        QCOMPARE(graph->extraCurves().at(0).label, QString("Measured (recorded.csv)"));
    }
};

// Creates the QApplication that widgets need and runs the slots of the class. The moc file is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(FitLabDialogTest)
#include "test_fit_lab_dialog.moc"
