/*
 * Runs VoigtGrid::spreadVoigtProfiles() on eight line lists and demands the same bits from the
 * vector path at several thread counts as from the scalar path with one thread. A data row carries
 * just a case number; pathsAgree() builds the lines from it with a fixed seed, and run() prepares
 * the buffers and the start line for the call. A second part hands further intensity sets to one
 * pass and checks each resulting grid against a scalar pass made for that set alone.
 */
#include "SameBits.h"
#include "VoigtGrid.h"

#include <QtTest>

#include <random>
#include <vector>

// The vector and threaded Voigt grid against the one-line-at-a-time
// reference: every grid value and the sum must have the same bits.
class VoigtPathsTest : public QObject
{
    Q_OBJECT

    struct Result
    {
        std::vector<double> position, intensity;
        double sum = 0;
    };

    // Lines (1-based, ascending wavenumber) and the grid of one case.
    struct Case
    {
        std::vector<double> Y{0.0};
        std::vector<double> I{0.0};
        double wavnui = 0;
        int anzstep = 0;
        double dvdn0 = 0;
        double gl = 0;
        int n() const { return static_cast<int>(Y.size()) - 1; }
    };

    static Result run(const Case &c, VoigtGrid::Path path, int threads,
                      std::vector<VoigtGrid::Weighting> *others = nullptr)
    {
        Result result;
        // Stale values from an earlier run must not leak into this one.
        result.position.assign(c.anzstep + 2, 12345.0);
        // With anzstep + 2 elements there is a spare one on either side of the grid points
        // 1..anzstep. Each run starts from the same fill and whole vectors are compared, so a path
        // that writes a spare element the reference leaves alone is caught.
        result.intensity.assign(c.anzstep + 2, -777.0);
        const VoigtGrid::Grid grid{result.position.data(), result.intensity.data(), c.anzstep, c.wavnui, 2.0};
        // The first line below the grid's start, as the grid stage chooses it.
        int lali = 1;
        // Y rises, so the last hit is the line closest below wavnui.
        for (int k = 1; k <= c.n(); ++k)
            if (c.Y[k] < c.wavnui)
                lali = k;
        // Keeps the start line within 2..n-1, which takes at least three lines. In the three-line
        // case none lies below 25000, so lali stays 1 and is raised to 2.
        lali = std::max(2, std::min(lali, c.n() - 1));
        result.sum = VoigtGrid::spreadVoigtProfiles(grid, c.Y, c.I, c.n(), lali, c.dvdn0, c.gl, path, threads, others);
        return result;
    }

    // The positions are drawn and sorted before a strength is drawn for each, so Y comes out
    // ascending. The lines are appended, so a second call on the same case would need positions
    // above the first ones.
    static void addLines(Case &c, std::mt19937 &random, int count, double from, double to)
    {
        std::uniform_real_distribution<double> place(from, to);
        std::uniform_real_distribution<double> strength(1e-3, 50.0);
        std::vector<double> Y;
        for (int k = 0; k < count; ++k)
            Y.push_back(place(random));
        std::sort(Y.begin(), Y.end());
        for (const double y : Y) {
            c.Y.push_back(y);
            c.I.push_back(strength(random));
        }
    }

private slots:
    void pathsAgree_data()
    {
        QTest::addColumn<int>("caseIndex");
        QTest::newRow("wide region only (pressure width dominates)") << 0;
        QTest::newRow("both regions with the exp term (Doppler dominates)") << 1;
        QTest::newRow("narrow-Doppler clamp, both regions") << 2;
        QTest::newRow("narrow-Doppler clamp, wide region") << 3;
        QTest::newRow("lines at and beyond the grid's ends") << 4;
        QTest::newRow("dense lines, more than one vector per point") << 5;
        QTest::newRow("three lines, fewer than a vector") << 6;
        QTest::newRow("a grid of 703 points, not whole groups of four") << 7;
    }

    void pathsAgree()
    {
        QFETCH(int, caseIndex);
        // A seed of its own keeps a case the same whichever rows run before it.
        std::mt19937 random(42 + caseIndex);
        Case c;
        c.wavnui = 25000;
        c.anzstep = 700;
        switch (caseIndex) {
        case 0: c.dvdn0 = 2.3e-6; c.gl = 6.024; addLines(c, random, 400, 24800, 26600); break;
        case 1: c.dvdn0 = 8e-5; c.gl = 0.02; addLines(c, random, 400, 24800, 26600); break;
        case 2: c.dvdn0 = 1e-9; c.gl = 0.005; addLines(c, random, 2000, 24990, 26410); break;
        case 3: c.dvdn0 = 1e-9; c.gl = 0.5; addLines(c, random, 2000, 24990, 26410); break;
        case 4:
            c.dvdn0 = 4e-6; c.gl = 1.0;
            // The 700 points lie 2.0 apart and end at 25000 + 699 * 2 = 26398. The list has lines
            // exactly on both ends, close to them on either side, and far outside.
            for (const double y : {24000.0, 24999.0, 25000.0, 25001.0, 26396.0, 26398.0, 26398.5, 27000.0}) {
                c.Y.push_back(y);
                c.I.push_back(y / 1000.0);
            }
            break;
        // 20000 lines over a span of 3000 put about 13 lines into each grid step of 2.0.
        case 5: c.dvdn0 = 2.3e-6; c.gl = 20.0; addLines(c, random, 20000, 24000, 27000); break;
        case 6: c.dvdn0 = 2.3e-6; c.gl = 3.0; c.Y = {0, 25100, 25101, 25700}; c.I = {0, 1, 2, 3}; break;
        case 7:
            // A grid that does not end on a whole group of points.
            c.anzstep = 703;
            c.dvdn0 = 2.3e-6; c.gl = 3.0; addLines(c, random, 300, 24900, 26500);
            break;
        }

        const Result reference = run(c, VoigtGrid::Path::Scalar, 1);
        // Paths that all add up nothing would agree too, so the reference must have a positive
        // sum.
        QVERIFY(reference.sum > 0);
        for (const int threads : {1, 2, 3, 8}) {
            const Result vector = run(c, VoigtGrid::Path::Vector, threads);
            QVERIFY2(sameBits(vector.position, reference.position), qPrintable(QString::number(threads)));
            QVERIFY2(sameBits(vector.intensity, reference.intensity), qPrintable(QString::number(threads)));
            QVERIFY(sameBits(vector.sum, reference.sum));
        }

        // Other intensities weighted in the same pass, more sets than one
        // vector holds: each grid as a pass of its own gives it.
        std::vector<std::vector<double>> intensities;
        std::uniform_real_distribution<double> scale(0.1, 10.0);
        for (int set = 0; set < 5; ++set) {
            // Each line gets a random factor of its own, so no set is a plain multiple of another
            // and a mix-up between sets shows in the grid.
            std::vector<double> I = c.I;
            for (double &value : I)
                value *= scale(random);
            intensities.push_back(I);
        }
        for (const VoigtGrid::Path path : {VoigtGrid::Path::Scalar, VoigtGrid::Path::Vector}) {
            std::vector<VoigtGrid::Weighting> others;
            for (const std::vector<double> &I : intensities)
                others.push_back({&I, {}, 0.0});
            const Result shared = run(c, path, 2, &others);
            // The further sets must leave the main grid as it was without them.
            QVERIFY(sameBits(shared.intensity, reference.intensity));
            for (std::size_t set = 0; set < intensities.size(); ++set) {
                Case alone = c;
                alone.I = intensities[set];
                const Result own = run(alone, VoigtGrid::Path::Scalar, 1);
                // others[set].values ends with the last grid point, while own.intensity has a
                // spare element behind it, hence end() against end() - 1. Element 0 is no grid
                // point and is left out on both sides.
                QVERIFY2(sameBits(std::vector<double>(others[set].values.begin() + 1, others[set].values.end()),
                                  std::vector<double>(own.intensity.begin() + 1, own.intensity.end() - 1)),
                         qPrintable(QStringLiteral("set %1").arg(set)));
                QVERIFY(sameBits(others[set].sum, own.sum));
            }
        }
    }
};

QTEST_GUILESS_MAIN(VoigtPathsTest)
#include "test_voigt_paths.moc"
