/*
 * Checks the text formed from a temperature field: the field is read as a number, multiplied by
 * 11600 if it is in electronvolts, and written with six significant digits, with 0 for a field
 * that holds no number.
 */
#include "TemperatureText.h"

#include <QTest>

class TestTemperatureText : public QObject
{
    Q_OBJECT

private slots:
    void formsTheEngineText_data();
    void formsTheEngineText();
};

void TestTemperatureText::formsTheEngineText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("electronvolt");
    QTest::addColumn<QString>("expected");

    QTest::newRow("six significant digits") << "123456.7" << false << "123457";
    QTest::newRow("plain kelvin") << "3000" << false << "3000";
    // The exponent 6 is no longer below the six digits of precision, so the text changes to
    // exponent form.
    QTest::newRow("exponent form for large values") << "3000000" << false << "3e+06";
    QTest::newRow("one eV is 11600 K") << "1" << true << "11600";
    QTest::newRow("half an eV") << "0.5" << true << "5800";
    QTest::newRow("empty field") << "" << false << "0";
    QTest::newRow("empty field in eV") << "" << true << "0";
    QTest::newRow("not a number") << "warm" << false << "0";
    QTest::newRow("surrounding blanks") << " 300 " << false << "300";
    // The sign goes through the conversion unchanged: -5 * 11600 is -58000.
    QTest::newRow("negative kept for the engine to refuse") << "-5" << true << "-58000";
    // Leading zeros do not count as significant digits, so six digits remain after them.
    QTest::newRow("small value") << "0.00012345678" << false << "0.000123457";
}

void TestTemperatureText::formsTheEngineText()
{
    QFETCH(QString, field);
    QFETCH(bool, electronvolt);
    QFETCH(QString, expected);

    QCOMPARE(QString::fromStdString(temperatureText(field, electronvolt)), expected);
}

QTEST_GUILESS_MAIN(TestTemperatureText)
#include "test_temperature_text.moc"
