/*
 * Checks the two zoom dialogs from typed text to the limits of a plotted graph. Their fields
 * filter keystrokes and enable or disable Accept, the value methods turn the text into numbers,
 * and setLimits applies those, with -1 from an empty field meaning that the limit stays. Some
 * tests put text straight into the fields to check the conversion alone, while others send key
 * events so that the input filter takes part.
 */
#include "DataGraph.h"
#include "Graph.h"
#include "PlotTestSupport.h"
#include "ShiftGraph.h"
#include "ZoomDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QLocale>
#include <QScopeGuard>
#include <tuple>

namespace {

// setText does not consult a validator, so text such as "abc" that typing would refuse still
// reaches the field. The list must hold four entries in the order X Min, X Max, Y Min, Y Max.
void fillFields(QLineEdit *xMin, QLineEdit *xMax, QLineEdit *yMin, QLineEdit *yMax, const QStringList &texts)
{
    xMin->setText(texts.at(0));
    xMax->setText(texts.at(1));
    yMin->setText(texts.at(2));
    yMax->setText(texts.at(3));
}

} // namespace

class TestZoomDialogs : public QObject
{
    Q_OBJECT

private slots:
    void fieldValue_data();
    void fieldValue();
    void eachFieldHasItsOwnValue();
    void onlyTickedPanelsAreSelected_data();
    void onlyTickedPanelsAreSelected();
    void buttonsFinishTheDialog();
    void titles();
    void fieldsTakeOnlyNumbers_data();
    void fieldsTakeOnlyNumbers();
    void fieldsReadTheUserLocale_data();
    void fieldsReadTheUserLocale();
    void valuesAppliedToPlottedGraph_data();
    void valuesAppliedToPlottedGraph();

private:
    // Holds the spectrum file for valuesAppliedToPlottedGraph and is removed with the test object.
    QTemporaryDir dir;
};

// An empty field and a typed -1 give the same value, and both keep the limit later on. Text that
// is no finite number gives 0 instead, which setLimits treats as a real limit.
void TestZoomDialogs::fieldValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("empty keeps the limit") << "" << -1.0;
    QTest::newRow("number") << "400" << 400.0;
    QTest::newRow("exponent") << "2.5e-3" << 0.0025;
    QTest::newRow("negative") << "-1" << -1.0;
    QTest::newRow("letters count as 0") << "abc" << 0.0;
    QTest::newRow("blanks are not empty") << "   " << 0.0;
    QTest::newRow("infinity counts as 0") << "inf" << 0.0;
    QTest::newRow("nan counts as 0") << "nan" << 0.0;
}

void TestZoomDialogs::fieldValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);

    ZoomDialog all(nullptr);
    fillFields(all.xMinEdit, all.xMaxEdit, all.yMinEdit, all.yMaxEdit, {text, text, text, text});
    QCOMPARE(all.xMinValue(), value);
    QCOMPARE(all.xMaxValue(), value);
    QCOMPARE(all.yMinValue(), value);
    QCOMPARE(all.yMaxValue(), value);

    ZoomSelectedDialog selected(nullptr);
    fillFields(selected.xMinEdit, selected.xMaxEdit, selected.yMinEdit, selected.yMaxEdit,
               {text, text, text, text});
    QCOMPARE(selected.xMinValue(), value);
    QCOMPARE(selected.xMaxValue(), value);
    QCOMPARE(selected.yMinValue(), value);
    QCOMPARE(selected.yMaxValue(), value);
}

// fieldValue puts one text into all four fields and would not notice two swapped ones; four
// different numbers do.
void TestZoomDialogs::eachFieldHasItsOwnValue()
{
    ZoomDialog all(nullptr);
    QVERIFY(all.xMinEdit->text().isEmpty());
    fillFields(all.xMinEdit, all.xMaxEdit, all.yMinEdit, all.yMaxEdit, {"1", "2", "3", "4"});
    QCOMPARE(all.xMinValue(), 1.0);
    QCOMPARE(all.xMaxValue(), 2.0);
    QCOMPARE(all.yMinValue(), 3.0);
    QCOMPARE(all.yMaxValue(), 4.0);

    ZoomSelectedDialog selected(nullptr);
    QVERIFY(selected.yMaxEdit->text().isEmpty());
    fillFields(selected.xMinEdit, selected.xMaxEdit, selected.yMinEdit, selected.yMaxEdit, {"1", "2", "3", "4"});
    QCOMPARE(selected.xMinValue(), 1.0);
    QCOMPARE(selected.xMaxValue(), 2.0);
    QCOMPARE(selected.yMinValue(), 3.0);
    QCOMPARE(selected.yMaxValue(), 4.0);
}

void TestZoomDialogs::onlyTickedPanelsAreSelected_data()
{
    QTest::addColumn<QList<int>>("ticked");

    QTest::newRow("none") << QList<int>{};
    QTest::newRow("temperature 3 only") << QList<int>{3};
    QTest::newRow("temperatures 1 and 4") << QList<int>{1, 4};
}

// Ticks the boxes by real clicks and compares all four answers, so a box wired to the wrong panel
// fails as well. Panels count from 1 and the lists from 0, hence panel - 1.
void TestZoomDialogs::onlyTickedPanelsAreSelected()
{
    QFETCH(QList<int>, ticked);

    ZoomSelectedDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QList<QCheckBox *> boxes{dialog.temperature1Box, dialog.temperature2Box,
                                   dialog.temperature3Box, dialog.temperature4Box};
    for (int panel : ticked)
        QTest::mouseClick(boxes.at(panel - 1), Qt::LeftButton);

    const QList<bool> selected{dialog.temperature1Selected(), dialog.temperature2Selected(),
                               dialog.temperature3Selected(), dialog.temperature4Selected()};
    for (int panel = 1; panel <= 4; ++panel) {
        QCOMPARE(boxes.at(panel - 1)->text(), QString("Temperature %1").arg(panel));
        QCOMPARE(selected.at(panel - 1), ticked.contains(panel));
    }
    auto *group = dialog.findChild<QGroupBox *>();
    QVERIFY(group);
    QCOMPARE(group->title(), QString("Available Graphs"));
}

void TestZoomDialogs::buttonsFinishTheDialog()
{
    ZoomDialog all(nullptr);
    // An autoDefault button can be pressed by Return while a field has the focus, the path that
    // fieldsTakeOnlyNumbers uses.
    QVERIFY(all.acceptButton->autoDefault());
    QCOMPARE(all.acceptButton->text(), QString("Accept"));
    all.show();
    QTest::mouseClick(all.acceptButton, Qt::LeftButton);
    QCOMPARE(all.result(), int(QDialog::Accepted));

    ZoomSelectedDialog selected(nullptr);
    QVERIFY(selected.acceptButton->autoDefault());
    selected.show();
    QTest::mouseClick(selected.cancelButton, Qt::LeftButton);
    QCOMPARE(selected.result(), int(QDialog::Rejected));
}

void TestZoomDialogs::valuesAppliedToPlottedGraph_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QList<double>>("expected");

    // The graph shows x 300..800 and y 0..10 before the dialog's values.
    QTest::newRow("x range, y empty") << QStringList{"400", "500", "", ""} << QList<double>{400, 500, 0, 10};
    // The empty X Max gives -1, and the pair {400, -1} is sorted: -1 keeps the lower limit 300 and
    // 400 becomes the upper one.
    QTest::newRow("only X Min sets the upper x limit")
        << QStringList{"400", "", "", ""} << QList<double>{300, 400, 0, 10};
    QTest::newRow("swapped pair") << QStringList{"500", "400", "", ""} << QList<double>{400, 500, 0, 10};
    QTest::newRow("negative entry is ignored") << QStringList{"", "", "-1", "5"} << QList<double>{300, 800, 0, 5};
    // "abc" gives 0, so the pair {1, 0} is sorted to 0 and 1.
    QTest::newRow("letters count as 0") << QStringList{"", "", "1", "abc"} << QList<double>{300, 800, 0, 1};
    QTest::newRow("all empty changes nothing") << QStringList{"", "", "", ""} << QList<double>{300, 800, 0, 10};
}

// Joins both halves: the dialog's values go through ShiftGraph::setLimits and are read back from
// the graph inside the frame. The dialog need not be shown, since its value methods read the
// fields directly.
void TestZoomDialogs::valuesAppliedToPlottedGraph()
{
    QFETCH(QStringList, fields);
    QFETCH(QList<double>, expected);

    ShiftGraph frame(nullptr);
    frame.resize(500, 400);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.loadFile(writeTextFile(dir, "zoom.dat", spectrum300To800()));

    ZoomDialog dialog(nullptr);
    fillFields(dialog.xMinEdit, dialog.xMaxEdit, dialog.yMinEdit, dialog.yMaxEdit, fields);
    frame.setLimits(dialog.xMinValue(), dialog.xMaxValue(), dialog.yMinValue(), dialog.yMaxValue());

    QCOMPARE(frame.graph->xMin, expected.at(0));
    QCOMPARE(frame.graph->xMax, expected.at(1));
    QCOMPARE(frame.graph->yMin, expected.at(2));
    QCOMPARE(frame.graph->yMax, expected.at(3));
}

void TestZoomDialogs::titles()
{
    ZoomDialog all(nullptr);
    QCOMPARE(all.windowTitle(), QString("Zoom All"));
    ZoomSelectedDialog selected(nullptr);
    QCOMPARE(selected.windowTitle(), QString("Zoom Selected Graphs"));
}

// What the user types into one field (X Max here), what the field then
// holds, and whether Return, through Accept, finishes the dialog.
void TestZoomDialogs::fieldsTakeOnlyNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("accepts");

    // Keys are judged one at a time, so "7OO" keeps its 7 and loses the rest. A text that could
    // still become a number stays in the field but blocks Accept; an empty field is acceptable
    // because it means no change.
    QTest::newRow("number") << "750" << "750" << true;
    QTest::newRow("exponent") << "7.5e2" << "7.5e2" << true;
    QTest::newRow("letters are refused") << "abc" << "" << true;
    QTest::newRow("letter O among digits is refused") << "7OO" << "7" << true;
    QTest::newRow("lone sign waits for digits") << "-" << "-" << false;
    QTest::newRow("unfinished exponent waits") << "1e" << "1e" << false;
    QTest::newRow("blank is refused") << " " << "" << true;
    QTest::newRow("infinity is refused") << "inf" << "" << true;
}

void TestZoomDialogs::fieldsTakeOnlyNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, accepts);

    ZoomDialog all(nullptr);
    ZoomSelectedDialog selected(nullptr);
    const QList<std::tuple<QDialog *, QLineEdit *, QPushButton *>> dialogs{
        {&all, all.xMaxEdit, all.acceptButton}, {&selected, selected.xMaxEdit, selected.acceptButton}};
    for (const auto &[dialog, field, accept] : dialogs) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        field->setFocus();
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), kept);
        QCOMPARE(accept->isEnabled(), accepts);
        // With Accept disabled, Return must leave the dialog open.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(dialog->isVisible(), !accepts);
        // An unfinished dialog still has its initial result 0, the same number as Rejected, so the
        // visibility check above is what tells the two apart.
        QCOMPARE(dialog->result(), accepts ? int(QDialog::Accepted) : 0);
    }
    // What the handler reads from an accepted dialog is the number typed,
    // or "leave this bound" for an empty field.
    if (accepts)
        QCOMPARE(all.xMaxValue(), kept.isEmpty() ? -1.0 : kept.toDouble());
}

void TestZoomDialogs::fieldsReadTheUserLocale_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");

    // German uses the comma for decimals and the point for groups, so "1.250,5" is 1250.5. A point
    // as in "752.5" must still read as a decimal point.
    QTest::newRow("decimal comma") << "752,5" << 752.5;
    QTest::newRow("decimal point") << "752.5" << 752.5;
    QTest::newRow("grouped thousands") << "1.250,5" << 1250.5;
}

void TestZoomDialogs::fieldsReadTheUserLocale()
{
    QFETCH(QString, typed);
    QFETCH(double, value);

    // A default-constructed QLocale is a copy of the current default, so it has to be taken before
    // setDefault.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A failing QCOMPARE returns early; the guard restores the locale even then, so later tests do
    // not run with German number rules.
    const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });

    // Built after setDefault because a widget without a parent takes its locale from the default
    // in force at that time.
    ZoomSelectedDialog dialog(nullptr);
    QTest::keyClicks(dialog.yMinEdit, typed);
    QCOMPARE(dialog.yMinEdit->text(), typed);
    QVERIFY(dialog.acceptButton->isEnabled());
    QCOMPARE(dialog.yMinValue(), value);
    // The free function must agree with the dialog's own reading of the same text.
    QCOMPARE(zoomFieldValue(typed), value);
}

QTEST_MAIN(TestZoomDialogs)
#include "test_zoom_dialogs.moc"
