#include "Response.h"

#include <QtTest>

#include <cmath>
#include <vector>

class ResponseSmoothingTest : public QObject
{
    Q_OBJECT

private slots:
    // A local line fit gives back any straight line, also at both ends and on
    // an uneven axis, where a plain weighted mean would bend the ends; a point
    // with no neighbour in reach and a width of 0 keep their values.
    void keepsWhatNeedsNoSmoothing()
    {
        std::vector<double> x, line;
        for (int i = 0; i < 60; ++i) {
            x.push_back(500 + 0.1 * i + 0.03 * (i % 3));
            line.push_back(2 - 0.25 * (x.back() - 500));
        }
        const struct
        {
            const char *name;
            std::vector<double> x, y;
            double fwhm;
        } cases[] = {
            {"straight line", x, line, 1.5},
            {"lone far point", {400, 400.1, 400.2, 700}, {1, 2, 3, 9}, 0.3},
            {"width 0", {1, 2, 3}, {5, -1, 4}, 0},
        };
        for (const auto &one : cases) {
            const std::vector<double> smoothed = Fit::smoothLocally(one.x, one.y, one.fwhm);
            QCOMPARE(smoothed.size(), one.y.size());
            for (std::size_t i = 0; i < one.y.size(); ++i)
                QVERIFY2(std::fabs(smoothed[i] - one.y[i]) < 1e-9,
                         qPrintable(QStringLiteral("%1 at %2: %3").arg(one.name).arg(one.x[i]).arg(smoothed[i])));
        }
        // Three evenly spaced points, FWHM chosen so that sigma is one step:
        // the middle one is the weighted mean, by hand (1·e^-0.5 + 2 + 3·e^-0.5)/(1 + 2e^-0.5).
        const double w = std::exp(-0.5);
        const std::vector<double> middle =
            Fit::smoothLocally({0, 1, 2}, {1, 2, 0}, 2 * std::sqrt(2 * std::log(2.0)));
        QVERIFY(std::fabs(middle[1] - (w * 1 + 2 + w * 0) / (1 + 2 * w)) < 1e-12);
    }
};

QTEST_GUILESS_MAIN(ResponseSmoothingTest)
#include "test_response_smoothing.moc"
