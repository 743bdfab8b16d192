/*
 * Checks the straight-line fit that maps one curve onto a reference curve by a scale and an
 * offset. fit_data holds one row per situation, and fit runs once for each row, comparing the
 * returned flags and numbers with the row and then mapping the curve through the same result. In
 * rows without a usable fit the result is still the identity, scale 1 and offset 0.
 */
#include "CurveScaling.h"

#include <QTest>
#include <cmath>

using Values = std::vector<double>;
Q_DECLARE_METATYPE(Values)

class TestCurveScaling : public QObject
{
    Q_OBJECT

private slots:
    void fit_data()
    {
        // QTest checks the type of each streamed value against its column, in this order, so the
        // rows write 4.0 for a double and 4 for an int.
        QTest::addColumn<Values>("referenceX");
        QTest::addColumn<Values>("referenceY");
        QTest::addColumn<Values>("x");
        QTest::addColumn<Values>("y");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("offset");
        // Counts the curve points whose x lies inside the reference's range, so 3 of the 5 in the
        // partly outside row.
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("onlyNegativeFits");

        // reference = 4 * y - 3 on the same axis
        QTest::newRow("exact on the same axis")
            << Values{1, 2, 3, 4} << Values{1, 9, 5, 13} << Values{1, 2, 3, 4} << Values{1, 3, 2, 4} << true << 4.0
            << -3.0 << 4 << false;
        // A straight reference read between its points; x outside it is left out.
        QTest::newRow("interpolated, partly outside")
            << Values{0, 10} << Values{0, 100} << Values{-5, 2.5, 5, 7.5, 20} << Values{99, 1, 2, 3, 99} << true
            << 25.0 << 0.0 << 3 << false;
        // Intensities near 1e14 with small variations keep their digits.
        QTest::newRow("large intensities")
            << Values{1, 2, 3} << Values{2e14 + 2, 2e14 + 4, 2e14 + 6} << Values{1, 2, 3} << Values{1, 2, 3} << true
            << 2.0 << 2e14 << 3 << false;
        // Not a straight line through the points: the least-squares solution.
        QTest::newRow("least squares") << Values{0, 1, 2, 3} << Values{0, 1, 1, 3} << Values{0, 1, 2, 3}
                                       << Values{0, 1, 2, 3} << true << 0.9 << -0.1 << 4 << false;
        // A constant curve gives no slope. The scale stays 1 and the offset joins the means: 3 for
        // the reference less 5 gives -2.
        QTest::newRow("flat curve is moved onto the mean")
            << Values{0, 1, 2} << Values{1, 2, 6} << Values{0, 1, 2} << Values{5, 5, 5} << true << 1.0 << -2.0 << 3 << false;
        QTest::newRow("no overlap") << Values{0, 1} << Values{0, 1} << Values{5, 6} << Values{1, 2} << false << 1.0
                                    << 0.0 << 0 << false;
        // The usable point is still counted, although a single one cannot fix two unknowns.
        QTest::newRow("one point in range") << Values{0, 1} << Values{0, 1} << Values{0.5, 6} << Values{1, 2}
                                            << false << 1.0 << 0.0 << 1 << false;
        // Falling where the other rises: never drawn upside down, but with
        // the reference's mean (13) and spread (twice the curve's).
        QTest::newRow("only a negative scale fits")
            << Values{0, 1, 2, 3} << Values{10, 12, 14, 16} << Values{0, 1, 2, 3} << Values{3, 2, 1, 0} << true << 2.0
            << 10.0 << 4 << true;
        // The x values match, yet one reference point spans no interval to read between, so no
        // point counts.
        QTest::newRow("reference of one point") << Values{1} << Values{1} << Values{1} << Values{1} << false << 1.0
                                                << 0.0 << 0 << false;
    }

    void fit()
    {
        QFETCH(Values, referenceX);
        QFETCH(Values, referenceY);
        QFETCH(Values, x);
        QFETCH(Values, y);
        QFETCH(bool, valid);
        QFETCH(double, scale);
        QFETCH(double, offset);
        QFETCH(int, points);
        QFETCH(bool, onlyNegativeFits);

        const CurveScaling::Fit result = CurveScaling::fit(referenceX, referenceY, x, y);
        QCOMPARE(result.valid, valid);
        QCOMPARE(result.points, points);
        QCOMPARE(result.onlyNegativeFits, onlyNegativeFits);
        // The tolerance is relative for large expected values and an absolute 1e-9 for those below
        // 1, so an expected 0 can still be matched.
        QVERIFY2(std::abs(result.scale - scale) <= 1e-9 * std::max(1.0, std::abs(scale)),
                 qPrintable(QString::number(result.scale, 'g', 17)));
        QVERIFY2(std::abs(result.offset - offset) <= 1e-9 * std::max(1.0, std::abs(offset)),
                 qPrintable(QString::number(result.offset, 'g', 17)));
        const Values mapped = CurveScaling::apply(result, y);
        for (std::size_t i = 0; i < y.size(); ++i)
            QCOMPARE(mapped[i], result.scale * y[i] + result.offset);
    }
};

QTEST_MAIN(TestCurveScaling)
#include "test_curve_scaling.moc"
