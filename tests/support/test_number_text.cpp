/*
 * Holds the number formatting and parsing of NumberText against Qt's own, which serves as the
 * reference in each test. Formatting is compared with QString::number and QTextStream, first on
 * chosen edge cases and then on a large set of generated values. Parsing gets the raw bytes of a
 * field, while Qt gets the same field decoded and trimmed, and both the value and the success flag
 * must agree.
 */
#include "NumberText.h"

#include <QTextStream>
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The fast number text must read and write exactly what Qt's does.
class NumberTextTest : public QObject
{
    Q_OBJECT

    static bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

private slots:
    void formatsAsQt_data()
    {
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Many rows sit where the six-digit form changes. The choice between plain and exponent
        // form depends on the rounded value: 999999.5 becomes 1e+06, while 999999.4 stays 999999.
        // An integer such as 1234565 is held exactly by a double, so it lies truly halfway between
        // two six-digit results and shows which way a tie goes.
        const struct
        {
            const char *name;
            double value;
        } cases[] = {
            {"zero", 0.0},
            {"negative zero", -0.0},
            {"smallest denormal", std::numeric_limits<double>::denorm_min()},
            {"negative denormal", -3.5e-320},
            {"smallest normal", DBL_MIN},
            {"largest", DBL_MAX},
            {"1e300", 1e300},
            {"1e-300", 1e-300},
            {"-1e300", -1e300},
            {"rounds up to 1e+06", 999999.5},
            {"rounds up to 1e+06 from below", 999999.9999},
            {"stays 999999", 999999.4},
            {"integer near 1e6", 1000001.0},
            {"1e6", 1e6},
            {"rounds up to 1e-05", 9.999995e-6},
            {"1e-4 boundary", 0.0001},
            {"just below 1e-4", 9.9999949e-5},
            {"rounds up to 10", 9.9999951},
            {"half-way tie", 0.1234565},
            {"exact tie, an integer", 1234565.0},
            {"exact tie, negative", -1234565.0},
            {"exact tie, large", 2.386885e17},
            {"exact tie, a fraction", 1.0000025},
            {"one third", 1.0 / 3.0},
            {"negative", -123.456789},
            {"wavelength", 480.0001234},
            {"grid value", 3.14159e-12},
            {"infinity", inf},
            {"minus infinity", -inf},
            {"nan", nan},
            {"negative nan", -nan},
        };
        for (const auto &c : cases)
            QTest::newRow(c.name) << c.value;
    }

    void formatsAsQt()
    {
        QFETCH(double, value);
        const QString fast = QString::fromStdString(NumberText::number(value));
        QCOMPARE(fast, QString::number(value, 'g', 6));

        QString streamed;
        QTextStream stream(&streamed);
        // A QTextStream writes doubles with six significant digits by default, so both of Qt's
        // ways must lead to the same text.
        stream << value;
        stream.flush();
        QCOMPARE(fast, streamed);
    }

    // Wide random coverage, and values on both sides of a sixth-digit tie,
    // where a shortcut through scaled doubles would round the wrong way.
    void formatsManyValuesAsQt()
    {
        // The fixed seed makes a failure come back with the same values on the next run.
        std::mt19937_64 random(2026);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        std::uniform_int_distribution<int> exponent(-24, 32);
        std::uniform_int_distribution<int> sixDigits(100000, 999999);
        std::vector<double> values;
        for (int i = 0; i < 100000; ++i)
            values.push_back(mantissa(random) * std::pow(10.0, exponent(random)) * (i % 2 ? -1 : 1));
        for (int i = 0; i < 50000; ++i) {
            // Six random digits followed by a 5 lie halfway between two six-digit numbers. With
            // the digits 123456 and exponent 0 the text is 1234565e-6, which is 1.234565; taking 6
            // off the exponent makes up for the seven digits before it.
            const QByteArray tie = QByteArray::number(sixDigits(random)) + "5e" + QByteArray::number(exponent(random) - 6);
            const double v = tie.toDouble();
            // The nearest doubles below and above the tie are added, since they may have to round
            // in opposite directions.
            values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
        }
        for (const double v : {1e-15, 1e-16, 9.999995e25, 1e26, 99999.95, 999999.5, 0.000999999, 0.0001})
            values.push_back(v);
        int mismatches = 0;
        QString first;
        for (const double v : values) {
            const QString expected = QString::number(v, 'g', 6);
            // The counter is raised only for a mismatch, as && skips it otherwise, and its old
            // value is 0 only once, so the text of the first mismatch is kept.
            if (QString::fromStdString(NumberText::number(v)) != expected && mismatches++ == 0)
                first = QString::number(v, 'g', 17) + QStringLiteral(" should read ") + expected;
        }
        QVERIFY2(mismatches == 0, qPrintable(QString::number(mismatches) + QStringLiteral(" differ, first ") + first));
    }

    void parsesAsQt_data()
    {
        QTest::addColumn<QByteArray>("field");
        // Some literals are split after a hex escape, because the digit that follows would
        // otherwise be read as part of the escape.
        const char *cases[] = {
            "0", "-0", "0.0", "-0.000", "000", "0e5", "1", "-1", "+1", "+", "-", "", "   ", ".", "1.", ".5",
            "-.5", "1e5", "1E5", "1e+5", "1e-5", "1e", "1e+", "e5", "1.5e-3", " 2.5 ", "\t7\t", "1,5",
            "12abc", "1.2.3", "1e5x", "0x10", "1e400", "-1e400", "1e-400", "4.9e-324", "2e-310",
            "1e300", "1e-300", "2.2250738585072014e-308", "179769313486231570000000000000000000000000",
            "0.1000000000000000055511151231257827", "123456789012345678901234567890",
            "inf", "-inf", "+inf", "INF", "Infinity", "nan", "NaN", "-nan", "1 2", "1_000",
            "340.375038", "7.64e+06", "50740.890", "\xc2\xa0" "5", "5\xc2\xa0", "\xe2\x80\x83" "3",
            "\xff", "1e0005", "00012.5000", "9007199254740993", "1e-320",
        };
        for (const char *c : cases)
            QTest::newRow(c) << QByteArray(c);
    }

    void parsesAsQt()
    {
        QFETCH(QByteArray, field);
        const std::string_view view(field.constData(), static_cast<std::size_t>(field.size()));
        // Only Qt's copy is trimmed. The view keeps its blanks, so for " 2.5 " the parser has to
        // skip them itself.
        const QString text = QString::fromUtf8(field).trimmed();

        bool qtOk = false;
        const double qtValue = text.toDouble(&qtOk);
        // The flag starts as the opposite of the expected answer, so a parser that never sets it
        // fails the test.
        bool ok = !qtOk;
        const double value = NumberText::parseDouble(view, &ok);
        QCOMPARE(ok, qtOk);
        // Comparing bits tells -0 from 0, which == takes as equal. NaN is let through separately,
        // since its bits may differ.
        QVERIFY2(sameBits(value, qtValue) || (std::isnan(value) && std::isnan(qtValue)),
                 qPrintable(QString::number(value) + " vs " + QString::number(qtValue)));

        // The same fields are read as integers too. Qt gives 0 for text that is not a whole
        // decimal number, so 1e5 is a valid double here but the integer 0.
        QCOMPARE(NumberText::parseInt(view), text.toInt(nullptr, 10));
    }

    void parsesIntegersAsQt_data()
    {
        QTest::addColumn<QByteArray>("field");
        // The rows lie on both sides of the limits of a 32-bit int: 2147483647 is read as it
        // stands, while 2147483648 overflows and gives 0. Others go from nine digits to ten.
        const char *cases[] = {"0", "-0", "7", " 174 ", "-12", "+3", "3.0", "2147483647", "2147483648",
                               "-2147483648", "-2147483649", "999999999", "1000000000", "0009",
                               "", "-", "x", "12x", "1e3", "99999999999999999999"};
        for (const char *c : cases)
            QTest::newRow(c) << QByteArray(c);
    }

    void parsesIntegersAsQt()
    {
        QFETCH(QByteArray, field);
        const std::string_view view(field.constData(), static_cast<std::size_t>(field.size()));
        QCOMPARE(NumberText::parseInt(view), QString::fromUtf8(field).trimmed().toInt(nullptr, 10));
    }
};

QTEST_GUILESS_MAIN(NumberTextTest)
#include "test_number_text.moc"
