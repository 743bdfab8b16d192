/*
 * Checks how a wavelength range kept as text is moved by fractions of a pixel. The first two tests
 * are driven by data rows: one takes its factors from the shift table, the other gives its own to
 * try rounding and odd input. The last test goes through a full run, where the callback reads the
 * settings while they are shifted and the test reads them again once the run is over.
 */
#include "Settings.h"
#include "Shifts.h"

#include <QTest>

class TestShifts : public QObject
{
    Q_OBJECT

private slots:
    void shiftTableMovesTheRangeInPixelFractions_data();
    void shiftTableMovesTheRangeInPixelFractions();
    void shiftedLimitKeepsTenDigits_data();
    void shiftedLimitKeepsTenDigits();
    void runShiftedMovesTheRecordAndRestoresIt();
};

void TestShifts::shiftTableMovesTheRangeInPixelFractions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");

    // A factor of -3/4 on a pixel of 0.02 moves both ends by -0.015, so 300 becomes 299.985 and
    // 400 becomes 399.985.
    QTest::newRow("-3/4") << 0 << "Shift -3/4 (panel = 1)" << "299.985" << "399.985";
    QTest::newRow("-2/4") << 1 << "Shift -2/4 (panel = 2)" << "299.99" << "399.99";
    QTest::newRow("-1/4") << 2 << "Shift -1/4 (panel = 3)" << "299.995" << "399.995";
    QTest::newRow("1/4") << 3 << "Shift 1/4 (panel = 4)" << "300.005" << "400.005";
    QTest::newRow("2/4") << 4 << "Shift 2/4 (panel = 5)" << "300.01" << "400.01";
    QTest::newRow("3/4") << 5 << "Shift 3/4 (panel = 6)" << "300.015" << "400.015";
}

// Range 300 to 400 nm with pixel width 0.02.
void TestShifts::shiftTableMovesTheRangeInPixelFractions()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QString, begin);
    QFETCH(QString, end);

    const ShiftEntry &shift = shiftTable().at(index);
    // Panels count from 1 and the index from 0, so this also pins the order of the table.
    QCOMPARE(shift.panelNumber, index + 1);
    QCOMPARE(QString::fromLatin1(shift.title), title);
    QCOMPARE(QString::fromStdString(shiftedLimit("300", 0.02, shift.factor)), begin);
    QCOMPARE(QString::fromStdString(shiftedLimit("400", 0.02, shift.factor)), end);
}

void TestShifts::shiftedLimitKeepsTenDigits_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("expected");

    // The sum 123456789.75 has eleven digits, so the last one is rounded away.
    QTest::newRow("rounded to ten digits") << "123456789.5" << 1.0 << 0.25 << "123456789.8";
    QTest::newRow("ten digits kept") << "12345678.5" << 1.0 << 0.25 << "12345678.75";
    // The exact sum is 30000000000.005. Ten digits drop the .005, and the eleven digits before the
    // point call for the exponent form.
    QTest::newRow("exponent form") << "3e10" << 0.02 << 0.25 << "3e+10";
    QTest::newRow("text read as by atof") << "300,5 nm" << 0.02 << 0.5 << "300.01";
    // The empty text counts as 0, and -0.25 * 0.02 is -0.005.
    QTest::newRow("no number reads as 0") << "" << 0.02 << -0.25 << "-0.005";
    QTest::newRow("zero pixel width") << "656.2852" << 0.0 << 0.75 << "656.2852";
}

void TestShifts::shiftedLimitKeepsTenDigits()
{
    QFETCH(QString, saved);
    QFETCH(double, step);
    QFETCH(double, factor);
    QFETCH(QString, expected);

    QCOMPARE(QString::fromStdString(shiftedLimit(saved.toStdString(), step, factor)), expected);
}

// Each run sees its own range, taken from the texts as typed (the moves do
// not add up), and the record holds those texts again afterwards.
void TestShifts::runShiftedMovesTheRecordAndRestoresIt()
{
    Settings settings;
    settings.wsa = "300";
    settings.wsz = "400";
    settings.wsd = "0.02";
    QStringList seen;
    // The lambda holds settings by reference, so it sees the texts that are in the record during
    // each run.
    runShifted(settings, [&](const ShiftEntry &shift) {
        seen << QString("%1: %2-%3").arg(shift.panelNumber).arg(QString::fromStdString(settings.wsa),
                                                                  QString::fromStdString(settings.wsz));
    });
    // Comparing the whole list checks the number and order of the runs too. If the moves added up,
    // the second run would begin at 299.975.
    QCOMPARE(seen, (QStringList{"1: 299.985-399.985", "2: 299.99-399.99", "3: 299.995-399.995",
                                "4: 300.005-400.005", "5: 300.01-400.01", "6: 300.015-400.015"}));
    QCOMPARE(settings.wsa, std::string("300"));
    QCOMPARE(settings.wsz, std::string("400"));
}

QTEST_GUILESS_MAIN(TestShifts)
#include "test_shifts.moc"
