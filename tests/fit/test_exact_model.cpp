/*
 * Tests the fit's line model against values found in other ways: libcerf's Voigt function
 * integrated by reference(), finite differences, areas and centroids, and newly built models. A
 * test makes a pixel axis and a line list, turns the axis into bounds with Fit::pixelBounds(),
 * fills a Fit::LineShape and hands these to pixelResponse(), modelSpectrum() or an ExactModel. An
 * ExactModel gets its shape before spectrum() fills the caller's arrays, which hold one value per
 * pixel. Further tests cover what outlives a single evaluation: held shapes, the models and lists
 * in a ModelStore, and a stop flag.
 */
#include "ExactModel.h"
#include "ModelStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerf.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>

// The fit's model against an independent computation: libcerf's Voigt
// function, the box and the pixel average done by fine trapezoid sums.
namespace {

// Rows are initialised by position, so the order of the fields must stay that of the data table.
// Lengths are in nm; broadening is a factor on the pressure width, and a square of 0 means no box.
struct ShapeRow
{
    double lambda;
    double gaussian;
    double lorentzian;
    double broadening;
    double dopplerTemp;
    double dopplerMass;
    double square;
    double shift;
    double begin;
    double end;
    int pixels;
    bool nonUniform;
};

std::vector<double> axisOf(const ShapeRow &row)
{
    std::vector<double> x(std::size_t(row.pixels));
    for (int i = 0; i < row.pixels; ++i) {
        const double t = double(i) / (row.pixels - 1);
        // Maps 0 to 0 and 1 to 1 but lets the pixels grow steadily, from about 0.63 to 1.38 times
        // the even width. Halfway, u = (0.5 + 0.15) / 1.6 = 0.406, so an axis from 698 to 703 has
        // 700.03 there. The axis needs at least two pixels, because t divides by pixels - 1.
        const double u = row.nonUniform ? (t + 0.6 * t * t) / 1.6 : t;
        x[std::size_t(i)] = row.begin + (row.end - row.begin) * u;
    }
    return x;
}

// Pixel averages of the box-convolved Voigt profile from cumulative
// trapezoid sums on a grid much finer than every width involved.
std::vector<double> reference(const ShapeRow &row, const std::vector<double> &bounds)
{
    // The widths in a row are full widths at half maximum, while voigt() takes a standard
    // deviation; the factor is about 0.425.
    const double fwhmToSigma = 1 / (2 * std::sqrt(2 * std::log(2.0)));
    // Full Doppler width in nm. At 500 nm, 300 K and mass 40 it is 500 * 7.1623e-7 * 2.74, about
    // 0.00098. Gaussian widths add in squares, so it matters only beside a small instrument width.
    const double doppler = row.lambda * 7.1623e-7 * std::sqrt(row.dopplerTemp / row.dopplerMass);
    const double sigma = std::sqrt(doppler * doppler + row.gaussian * row.gaussian) * fwhmToSigma;
    // The pressure width is given in wavenumbers, and lambda squared / 1e7 turns it into nm: 2.008
    // becomes 0.050 nm at 500 nm. Lorentzian widths add directly, and the half is taken because
    // voigt() expects the half width at half maximum.
    const double gamma = (2.008 * row.broadening * row.lambda * row.lambda / 1e7 + row.lorentzian) / 2;
    const double centre = row.lambda + row.shift;

    // Looking at the first pixel is enough: axisOf() makes pixels of equal width or pixels that
    // grow from the first on. Widths of 0 are left out below, since they would make the step h
    // zero; sigma therefore has to be positive in every row.
    double narrowest = std::min(sigma, bounds[1] - bounds[0]);
    if (gamma > 0)
        narrowest = std::min(narrowest, gamma);
    if (row.square > 0)
        narrowest = std::min(narrowest, row.square);
    const double h = narrowest / 40;
    // The margin keeps every lookup inside the tables, which are read up to half a box beyond the
    // outer bounds. The area below this start is missing from F, but only differences between
    // bounds are used, so it cancels.
    const double from = bounds.front() - row.square - 1;
    const double to = bounds.back() + row.square + 1;
    const std::size_t n = std::size_t((to - from) / h) + 2;
    std::vector<double> F(n, 0.0), H(n, 0.0);
    double previous = voigt(from - centre, sigma, gamma);
    for (std::size_t m = 1; m < n; ++m) {
        const double value = voigt(from + double(m) * h - centre, sigma, gamma);
        // F is the running integral of the profile and H the running integral of F. H turns the
        // box average into two lookups instead of another sum for each bound.
        F[m] = F[m - 1] + 0.5 * h * (previous + value);
        H[m] = H[m - 1] + 0.5 * h * (F[m - 1] + F[m]);
        previous = value;
    }
    // Linear interpolation between table points. It reads the element after position m, which the
    // two extra points in n provide.
    const auto at = [&](const std::vector<double> &table, double u) {
        const double position = (u - from) / h;
        const std::size_t m = std::size_t(position);
        const double t = position - double(m);
        return table[m] * (1 - t) + table[m + 1] * t;
    };
    const auto cumulative = [&](double t) {
        if (row.square == 0)
            return at(F, t);
        // The mean of F over a box centred on t, which is the running integral of the
        // box-convolved profile. Without a box this would divide by 0, hence the separate case
        // above.
        return (at(H, t + row.square / 2) - at(H, t - row.square / 2)) / row.square;
    };
    std::vector<double> result;
    // There is one bound more than there are pixels. Dividing by the pixel's own width gives a
    // mean, so uneven pixels stay comparable.
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
        result.push_back((cumulative(bounds[k + 1]) - cumulative(bounds[k])) / (bounds[k + 1] - bounds[k]));
    return result;
}

// count lines spread over span nm from first, a little off an even spacing,
// with energies, weights and A of their own.
std::vector<Fit::Line> spreadLines(int count, double first, double span)
{
    // The offset is at most 0.006 nm, so positions do not repeat a pattern of the pixels. Weights
    // run from 1 to 5 and energies rise by 3 per line, so a line taken with another line's values
    // shows in the sum.
    std::vector<Fit::Line> lines;
    for (int j = 0; j < count; ++j)
        lines.push_back({first + span * j / count + 1e-3 * (j % 7), 20000.0 + 3 * j, 1.0 + j % 5, 1e7});
    return lines;
}

// Both ends are pixels, so the spacing is the range divided by pixels - 1, and fewer than two
// pixels are not allowed.
std::vector<double> evenAxis(int pixels, double first, double last)
{
    std::vector<double> x;
    for (int i = 0; i < pixels; ++i)
        x.push_back(first + (last - first) * i / (pixels - 1));
    return x;
}

} // namespace

// Lets a ShapeRow be stored in a QTest data column. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(ShapeRow)

class ExactModelTest : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests that write line lists, so each of them uses a file name of its own.
    QTemporaryDir dir;

private slots:
    void pixelBoundsAreMidpoints()
    {
        const std::vector<double> bounds = Fit::pixelBounds({400.0, 400.2, 400.6, 401.0});
        // The outer bounds mirror the half gap next to them: the first gap is 0.2, so the first
        // pixel starts 0.1 before its centre, and the last gap of 0.4 puts the end 0.2 beyond
        // 401.0.
        const std::vector<double> expected{400.0 - 0.1, 400.1, 400.4, 400.8, 401.0 + 0.2};
        QCOMPARE(bounds.size(), expected.size());
        for (std::size_t k = 0; k < bounds.size(); ++k)
            QVERIFY(std::fabs(bounds[k] - expected[k]) < 1e-12);
    }

    void matchesIndependentIntegration_data()
    {
        QTest::addColumn<ShapeRow>("row");
        // lambda, gaussian, lorentzian, broadening, Doppler T, mass, square, shift, axis begin, end, pixels, non-uniform
        QTest::newRow("narrow Gaussian, wide pixels, box")
            << ShapeRow{500, 0.02, 0, 0, 300, 40, 0.05, 0, 498, 502, 41, false};
        QTest::newRow("Lorentzian, fine pixels") << ShapeRow{500, 0.001, 0.05, 0, 0, 40, 0, 0, 496, 504, 801, false};
        QTest::newRow("balanced Voigt, box as wide as a pixel")
            << ShapeRow{650, 0.03, 0.02, 1, 1000, 14, 0.03, 0.011, 648, 652, 134, false};
        QTest::newRow("blue line, pressure and Doppler") << ShapeRow{300, 0.01, 0, 5, 5000, 1, 0, 0, 299, 301, 301, false};
        QTest::newRow("infrared line, pressure and Doppler")
            << ShapeRow{900, 0.01, 0, 5, 5000, 1, 0, 0, 895, 905, 301, false};
        QTest::newRow("non-uniform pixels") << ShapeRow{700, 0.05, 0.01, 1, 300, 40, 0.02, 0, 698, 703, 90, true};
        QTest::newRow("box much wider than the pixels")
            << ShapeRow{420, 0.01, 0.002, 0, 300, 40, 0.5, -0.004, 419, 421, 200, false};
        QTest::newRow("line outside the axis, wing only")
            << ShapeRow{600, 0.02, 0.05, 0, 300, 40, 0, 0, 600.3, 602, 100, false};
    }

    void matchesIndependentIntegration()
    {
        QFETCH(ShapeRow, row);
        const std::vector<double> x = axisOf(row);
        const std::vector<double> bounds = Fit::pixelBounds(x);
        Fit::LineShape shape;
        shape.shift = row.shift;
        shape.gaussian = row.gaussian;
        shape.lorentzian = row.lorentzian;
        shape.broadening = row.broadening;
        shape.dopplerTemp = row.dopplerTemp;
        shape.dopplerMass = row.dopplerMass;
        shape.squareWidth = row.square;

        int first = 0;
        std::vector<double> response;
        // Widths come from the unshifted wavelength and only the centre moves, as in reference().
        // The response covers just the pixels the line reaches, beginning at pixel first.
        Fit::pixelResponse(bounds, row.lambda + row.shift, Fit::lineWidths(row.lambda, shape), row.square, first,
                           response);
        const std::vector<double> expected = reference(row, bounds);
        // The peak of the line itself, also when it lies off the axis.
        ShapeRow centred = row;
        // For a line off the axis, the largest expected value is only a piece of its wing, and a
        // tolerance taken from it would be far too strict. This row puts 2001 pixels over 1 nm
        // around the line, 0.0005 nm each, so the true peak is resolved.
        centred.begin = row.lambda - 0.5;
        centred.end = row.lambda + 0.5;
        centred.pixels = 2001;
        centred.nonUniform = false;
        const std::vector<double> centredExpected = reference(centred, Fit::pixelBounds(axisOf(centred)));
        const double peak = *std::max_element(centredExpected.begin(), centredExpected.end());

        double worst = 0;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const long inResponse = long(k) - first;
            // A pixel outside the response counts as 0 in the model. It is still compared, so a
            // response cut too short shows up as a difference.
            const double model = inResponse >= 0 && inResponse < long(response.size()) ? response[std::size_t(inResponse)] : 0.0;
            worst = std::max(worst, std::fabs(model - expected[k]));
        }
        QVERIFY2(worst < 1e-4 * peak, qPrintable(QStringLiteral("worst difference %1 of the peak").arg(worst / peak)));
    }

    // Equal photon emission gives equal counts at any wavelength: no density per wavenumber.
    void equalLinesGiveEqualCounts_data()
    {
        QTest::addColumn<double>("broadening");
        QTest::addColumn<double>("lorentzian");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("Gaussian profiles") << 0.0 << 0.0 << 1e-7;
        // Wings are cut at 50 FWHM: a Lorentzian loses up to 1/(50 pi) of its area there,
        // a little more the larger its share of the width.
        QTest::newRow("Voigt profiles, pressure width growing with wavelength") << 1.0 << 0.01 << 5e-3;
    }

    void equalLinesGiveEqualCounts()
    {
        QFETCH(double, broadening);
        QFETCH(double, lorentzian);
        QFETCH(double, tolerance);
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("two-lines.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The reader takes data from the third row on; the first two are headings. Both lines
        // share energy, weight and A, so only the wavelength can make them differ.
        file.write("two equal lines\nwavelength,E,index,g,A\n400.0,20000,1,3,1e7\n800.0,20000,1,3,1e7\n");
        file.close();

        std::vector<double> x;
        for (double v = 380; v <= 820; v += 0.02)
            x.push_back(v);
        Fit::LineShape shape;
        shape.gaussian = 0.05;
        shape.lorentzian = lorentzian;
        // With a factor of 1 the pressure width is about 0.032 nm at 400 nm and four times that,
        // 0.128 nm, at 800 nm. The peaks differ in height, but their areas must not.
        shape.broadening = broadening;
        shape.dopplerTemp = 300;
        shape.dopplerMass = 40;
        shape.squareWidth = 0.03;
        const std::vector<double> S = Fit::modelSpectrum(Fit::readLineList(path), x, shape, 5000);
        const std::vector<double> bounds = Fit::pixelBounds(x);
        double blue = 0;
        double red = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            (x[i] < 600 ? blue : red) += S[i] * (bounds[i + 1] - bounds[i]);
        // The absolute scale is checked as well as the ratio: g times A times the Boltzmann
        // factor, with nothing that depends on wavelength.
        const double weight = 3 * 1e7 * std::exp(-Fit::c2 * 20000 / 5000);
        QVERIFY2(std::fabs(red / blue - 1) < tolerance, qPrintable(QString::number(red / blue, 'g', 12)));
        QVERIFY2(std::fabs(blue / weight - 1) < tolerance, qPrintable(QString::number(blue / weight, 'g', 12)));
    }

    // Measured x = lambda + shift + stretch (lambda - centre): the line's centroid
    // lands there and its area per measured nm stays the line's weight.
    void stretchMovesLinesAndKeepsTheirArea()
    {
        // Energy 0 makes the Boltzmann factor 1 at any temperature, and weight and A are 1, so the
        // area must be exactly 1. The centroid is 700 + 0.2 + 0.01 * (700 - 600) = 701.2, more
        // than 11 nm from either end of the axis, so no tail is lost.
        const std::vector<Fit::Line> lines{{700.0, 0, 1, 1}};
        std::vector<double> x;
        for (double v = 690; v <= 715; v += 0.01)
            x.push_back(v);
        Fit::LineShape shape;
        shape.gaussian = 0.3;
        shape.shift = 0.2;
        shape.stretch = 0.01;
        shape.stretchCentre = 600;
        const std::vector<double> bounds = Fit::pixelBounds(x);
        for (Fit::Integration integration : {Fit::Integration::Reference, Fit::Integration::Fast}) {
            Fit::ExactModel model(lines, bounds, integration);
            model.setShape(shape);
            std::vector<double> S(x.size());
            model.spectrum(1000, 0, S.data());
            double area = 0;
            double moment = 0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                area += S[i] * (bounds[i + 1] - bounds[i]);
                moment += x[i] * S[i] * (bounds[i + 1] - bounds[i]);
            }
            QVERIFY2(std::fabs(area - 1) < 1e-6, qPrintable(QString::number(area, 'g', 12)));
            QVERIFY2(std::fabs(moment / area - 701.2) < 1e-4, qPrintable(QString::number(moment / area, 'g', 12)));
        }
    }

    // A line's factor acts as a change of its A in the list, with no other line touched.
    void strengthFactorsScaleSingleLines()
    {
        const std::vector<Fit::Line> lines{{500.0, 20000, 3, 1e7}, {500.4, 25000, 5, 2e7}};
        std::vector<Fit::Line> changed = lines;
        // The reference carries the factor in its list, 2.5 * 2e7 = 5e7, while the tested model
        // keeps the original list. The factors are given one per line in list order, with 1.0 for
        // a line left as it is.
        changed[1].probability *= 2.5;
        std::vector<double> x;
        for (double v = 499; v <= 502; v += 0.02)
            x.push_back(v);
        Fit::LineShape shape;
        shape.gaussian = 0.05;
        shape.lorentzian = 0.01;
        for (Fit::Integration integration : {Fit::Integration::Reference, Fit::Integration::Fast}) {
            Fit::ExactModel model(lines, Fit::pixelBounds(x), integration);
            model.setShape(shape);
            model.setStrengthFactors({1.0, 2.5});
            Fit::ExactModel expectedModel(changed, Fit::pixelBounds(x), integration);
            expectedModel.setShape(shape);
            std::vector<double> S(x.size()), dSdT(x.size()), expected(x.size()), expectedT(x.size());
            model.spectrum(6000, 20000, S.data(), dSdT.data());
            expectedModel.spectrum(6000, 20000, expected.data(), expectedT.data());
            // Differences are measured against the peak, because a relative check per pixel would
            // fail on rounding where the spectrum is almost 0.
            const double peak = *std::max_element(expected.begin(), expected.end());
            for (std::size_t i = 0; i < x.size(); ++i) {
                QVERIFY(std::fabs(S[i] - expected[i]) < 1e-12 * peak);
                QVERIFY(std::fabs(dSdT[i] - expectedT[i]) < 1e-12 * peak);
            }
            // Cleared factors give the list's own strengths back (by either integration).
            model.setStrengthFactors({});
            Fit::ExactModel plainModel(lines, Fit::pixelBounds(x), integration);
            plainModel.setShape(shape);
            std::vector<double> plain(x.size()), fresh(x.size());
            model.spectrum(6000, 20000, plain.data());
            plainModel.spectrum(6000, 20000, fresh.data());
            for (std::size_t i = 0; i < x.size(); ++i)
                QVERIFY(std::fabs(plain[i] - fresh[i]) < 1e-4 * peak);
            // Pixel 70 is at 499 + 70 * 0.02 = 500.4, the centre of the second line. Without the
            // factor it drops to about 0.4 of S, so the check fails if clearing had no effect.
            QVERIFY(plain[70] < 0.9 * S[70]);
        }
    }

    // Lines far from the pixels are passed over without a look; those a wide
    // wing brings in from far away must still count. Checked line by line
    // against each line's own reach, in a list not sorted by wavelength.
    void reachingLinesMatchEachLinesReach_data()
    {
        QTest::addColumn<double>("broadening");
        QTest::addColumn<double>("square");
        QTest::addColumn<double>("stretch");
        QTest::addColumn<double>("shift");
        QTest::newRow("narrow") << 0.0 << 0.0 << 0.0 << 0.0;
        // The pressure width here is about 2.5 nm at 500 nm but 8.1 nm at 900 nm, so with wings of
        // 50 widths a line hundreds of nm to the red still reaches the pixels.
        QTest::newRow("wide red wings") << 50.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("box") << 2.0 << 3.0 << 0.0 << 1.5;
        QTest::newRow("stretched") << 2.0 << 0.0 << 0.02 << -4.0;
        // Turns the trend around: the Lorentzian width shrinks towards the red, so a search that
        // takes the reach to grow with wavelength would miss lines.
        QTest::newRow("negative broadening") << -0.2 << 0.0 << 0.0 << 0.0;
    }

    void reachingLinesMatchEachLinesReach()
    {
        QFETCH(double, broadening);
        QFETCH(double, square);
        QFETCH(double, stretch);
        QFETCH(double, shift);
        std::vector<Fit::Line> lines;
        // 337 and 800 share no factor, so each whole wavelength from 200 to 999 occurs once, in
        // mixed order: 200, 537, 874, 411. Energy rises with j instead, so the lowest energy in
        // range cannot be read off the wavelength order.
        for (int j = 0; j < 800; ++j)
            lines.push_back({200.0 + double((j * 337) % 800), 100.0 * j + 7, 1, 1e7});
        std::vector<double> x;
        for (double v = 500; v <= 502; v += 0.01)
            x.push_back(v);
        Fit::LineShape shape;
        shape.gaussian = 0.1;
        shape.lorentzian = 0.3;
        shape.broadening = broadening;
        shape.squareWidth = square;
        shape.stretch = stretch;
        shape.stretchCentre = 400;
        shape.shift = shift;
        const std::vector<double> bounds = Fit::pixelBounds(x);
        // The pixel range taken back to list wavelengths by undoing shift and stretch, since the
        // reach is measured there. In the "stretched" row a pixel at 500 gives (500 + 4 + 8) /
        // 1.02 = 501.96, and 501.96 - 4 + 0.02 * 101.96 is 500 again.
        const double lo = (bounds.front() - shift + stretch * 400) / (1 + stretch);
        const double hi = (bounds.back() - shift + stretch * 400) / (1 + stretch);
        int expected = 0;
        double lowest = INFINITY;
        for (const Fit::Line &line : lines) {
            const double r = Fit::lineReach(Fit::lineWidths(line.wavelength, shape), square);
            if (line.wavelength + r > lo && line.wavelength - r < hi) {
                ++expected;
                lowest = std::min(lowest, line.energy);
            }
        }
        // Without a line in range the comparison would hold for a model that finds nothing, and
        // lowest would still be infinite.
        QVERIFY(expected > 0);
        for (Fit::Integration integration : {Fit::Integration::Reference, Fit::Integration::Fast}) {
            Fit::ExactModel model(lines, bounds, integration);
            model.setShape(shape);
            QCOMPARE(model.linesInRange(), expected);
            QCOMPARE(model.lowestEnergyInRange(), lowest);
        }
    }

    // A stop stops the line responses part-way: the spectrum is then NaN,
    // never a sum of the lines done so far, and the same shape computed
    // again once the stop is gone gives the full spectrum.
    // dS/dshift from the profile at the pixel bounds against a central
    // difference of the per-line integration at two shifts, on both
    // integrations, with and without the box and a stretch.
    void shiftDerivativeMatchesADifference_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<double>("square");
        QTest::addColumn<double>("stretch");
        QTest::addColumn<double>("tolerance"); // of the largest derivative
        QTest::newRow("per line") << 30 << false << 0.0 << 0.0 << 1e-4;
        QTest::newRow("per line, box and stretch") << 30 << false << 0.04 << 5e-3 << 1e-4;
        QTest::newRow("grid") << 2000 << true << 0.0 << 0.0 << 1e-3;
        QTest::newRow("grid, box and stretch") << 2000 << true << 0.04 << 5e-3 << 1e-3;
    }

    void shiftDerivativeMatchesADifference()
    {
        QFETCH(int, lineCount);
        QFETCH(bool, fast);
        QFETCH(double, square);
        QFETCH(double, stretch);
        QFETCH(double, tolerance);
        const std::vector<Fit::Line> lines = spreadLines(lineCount, 401, 18);
        const std::vector<double> x = evenAxis(2000, 400, 420);
        Fit::LineShape shape;
        shape.gaussian = 0.03;
        shape.lorentzian = 0.005;
        shape.squareWidth = square;
        shape.stretch = stretch;
        shape.stretchCentre = 410;
        shape.shift = 0.002;
        Fit::ExactModel model(lines, Fit::pixelBounds(x), fast ? Fit::Integration::Fast : Fit::Integration::Reference);
        model.setShiftDerivative(true);
        model.setShape(shape);
        std::vector<double> S(x.size()), dS(x.size());
        model.spectrum(6000, 20000, S.data(), nullptr, dS.data());

        // Small beside the 0.03 nm width, so the error of the central difference, which grows with
        // h squared, stays far below the tolerance, and large enough that rounding in the two
        // spectra does not dominate.
        const double h = 1e-5;
        std::vector<double> difference(x.size());
        for (int side : {1, -1}) {
            Fit::LineShape moved = shape;
            moved.shift += side * h;
            // Per-line integration also for the grid rows, so the grid is not checked against
            // itself. Inside this loop the name hides the function reference().
            Fit::ExactModel reference(lines, Fit::pixelBounds(x), Fit::Integration::Reference);
            reference.setShape(moved);
            std::vector<double> Sh(x.size());
            reference.spectrum(6000, 20000, Sh.data());
            // The two passes add S(shift + h) / 2h and subtract S(shift - h) / 2h, which together
            // make the difference quotient.
            for (std::size_t i = 0; i < x.size(); ++i)
                difference[i] += side * Sh[i] / (2 * h);
        }
        double largest = 0;
        double worst = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            largest = std::max(largest, std::fabs(difference[i]));
            worst = std::max(worst, std::fabs(dS[i] - difference[i]));
        }
        // An all-zero derivative on both sides would meet the tolerance below, so it is ruled out
        // first.
        QVERIFY(largest > 0);
        QVERIFY2(worst <= tolerance * largest, qPrintable(QStringLiteral("%1 of the largest").arg(worst / largest)));
    }

    // A held shape chooses its integration once, so a model that has served
    // many evaluations gives what a new one gives, bit for bit, on one thread
    // or two: what lets a batch carry models from one spectrum to the next.
    // Few lines end on per-line responses; many stay on a grid long enough
    // to be split for two threads.
    void heldShapeGivesWhatANewModelGives_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<double>("gaussian");
        QTest::newRow("few narrow lines") << 40 << 0.02;
        QTest::newRow("many lines on a long grid") << 3000 << 0.05;
    }

    void heldShapeGivesWhatANewModelGives()
    {
        QFETCH(int, lineCount);
        QFETCH(double, gaussian);
        const std::vector<Fit::Line> lines = spreadLines(lineCount, 400, 40);
        const std::vector<double> x = evenAxis(12000, 398, 442);
        Fit::LineShape shape;
        shape.gaussian = gaussian;
        shape.lorentzian = 0.01;
        // Shape first, then the hold, because the hold fixes the choice made for the current
        // shape. No integration is passed here, so the model picks one itself.
        const auto heldModel = [&](int threads) {
            auto model = std::make_unique<Fit::ExactModel>(lines, Fit::pixelBounds(x));
            model->setThreads(threads);
            model->setShape(shape);
            model->holdShape();
            return model;
        };
        const std::unique_ptr<Fit::ExactModel> used = heldModel(2);
        std::vector<double> S(x.size()), dSdT(x.size());
        // Temperatures run from 3000 to 10900, and only odd k asks for dS/dT, so the used model
        // goes through both kinds of evaluation before the one that is compared.
        for (int k = 0; k < 80; ++k)
            used->spectrum(3000 + 100 * k, 20000, S.data(), k % 2 ? dSdT.data() : nullptr);
        used->spectrum(6000, 20000, S.data(), dSdT.data());
        for (int threads : {1, 2}) {
            std::vector<double> newS(x.size()), newDSdT(x.size());
            heldModel(threads)->spectrum(6000, 20000, newS.data(), newDSdT.data());
            QVERIFY(*std::max_element(newS.begin(), newS.end()) > 0);
            for (std::size_t i = 0; i < x.size(); ++i) {
                QCOMPARE(S[i], newS[i]);
                QCOMPARE(dSdT[i], newDSdT[i]);
            }
        }
        // A line sum asked for again without dS/dT is the one computed before.
        std::vector<double> again(x.size()), fresh(x.size());
        // The first pass of the loop, k = 0, already asked for 3000 without dS/dT. Whatever the
        // model kept from then or from the other temperatures, the result must equal a new model's
        // exactly, as == on vectors allows no tolerance.
        used->spectrum(3000, 20000, again.data());
        heldModel(1)->spectrum(3000, 20000, fresh.data());
        QVERIFY(again == fresh);
    }

    // The store hands back a held model on the same pixels and drops any
    // other; it reads a line list once.
    void storeKeepsHeldModelsAndLineLists()
    {
        const QString listFile = dir.filePath(QStringLiteral("store.csv"));
        QFile file(listFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("wavelength,E,index,g,A\nnm,cm-1,,,s-1\n500,20000,1,3,1e7\n501,21000,2,5,2e7\n");
        file.close();
        const std::vector<double> bounds = Fit::pixelBounds({499, 499.5, 500, 500.5, 501, 501.5});
        // As many pixels as in bounds, with only the last one moved, so a match on the pixel count
        // or the first bounds alone would be caught.
        const std::vector<double> otherBounds = Fit::pixelBounds({499, 499.5, 500, 500.5, 501, 502});
        Fit::LineShape shape;
        shape.gaussian = 0.3;

        Fit::ModelStore store;
        QCOMPARE(store.lineList(listFile).size(), std::size_t(2));
        // With the file gone, the second request can only be answered from the store. The models
        // requested further down rely on that kept list too.
        QVERIFY(QFile::remove(listFile));
        QCOMPARE(store.lineList(listFile)[1].wavelength, 501.0);

        Fit::ExactModel held = store.model(listFile, bounds, Fit::Integration::Fast);
        QVERIFY(!held.holdsShape());
        held.setShape(shape);
        held.holdShape();
        store.keep(listFile, std::move(held));
        // Neither this request nor the next may hand out or discard the kept model: the bounds
        // differ in one and the integration in the other, and the matching request after them must
        // still get it.
        QVERIFY(!store.model(listFile, otherBounds, Fit::Integration::Fast).holdsShape());
        QVERIFY(!store.model(listFile, bounds, Fit::Integration::Reference).holdsShape());
        Fit::ExactModel back = store.model(listFile, bounds, Fit::Integration::Fast);
        QVERIFY(back.holdsShape());
        QCOMPARE(back.pixelBoundList(), bounds);
        QVERIFY(!store.model(listFile, bounds, Fit::Integration::Fast).holdsShape()); // handed out once

        Fit::ExactModel unheld = store.model(listFile, bounds, Fit::Integration::Fast);
        unheld.setShape(shape);
        // A model whose shape is not held may still change its integration, so the store must not
        // pass it on.
        store.keep(listFile, std::move(unheld));
        QVERIFY(!store.model(listFile, bounds, Fit::Integration::Fast).holdsShape());
    }

    void stopLeavesNoPartialSpectrum()
    {
        std::vector<Fit::Line> lines;
        for (int j = 0; j < 300; ++j)
            lines.push_back({500.0 + 0.01 * j, 20000.0 + 10 * j, 3, 1e7});
        std::vector<double> x;
        for (double v = 499; v <= 504; v += 0.01)
            x.push_back(v);
        Fit::LineShape shape;
        shape.gaussian = 0.05;
        shape.lorentzian = 0.01;
        Fit::ExactModel plain(lines, Fit::pixelBounds(x), Fit::Integration::Reference);
        plain.setShape(shape);
        std::vector<double> expected(x.size());
        plain.spectrum(6000, 20000, expected.data());

        // Declared before the model that watches it, so the flag outlives the model. It is set
        // before setShape(), so the line responses are stopped from the start.
        std::atomic<bool> stop{true};
        Fit::ExactModel model(lines, Fit::pixelBounds(x), Fit::Integration::Reference);
        model.watch(&stop);
        model.setShape(shape);
        std::vector<double> S(x.size()), dSdT(x.size());
        model.spectrum(6000, 20000, S.data(), dSdT.data());
        // Both outputs must be NaN in every pixel; a finite value left in one of them could pass
        // for a result.
        QVERIFY(std::all_of(S.begin(), S.end(), [](double v) { return std::isnan(v); }));
        QVERIFY(std::all_of(dSdT.begin(), dSdT.end(), [](double v) { return std::isnan(v); }));

        stop = false;
        // The shape is the same as before, yet setting it must compute the responses again and not
        // treat the stopped ones as done.
        model.setShape(shape);
        model.spectrum(6000, 20000, S.data());
        for (std::size_t i = 0; i < x.size(); ++i)
            QCOMPARE(S[i], expected[i]);
    }
};

// No test here needs a GUI. The .moc include has to come after the class, whose definition its
// code relies on.
QTEST_GUILESS_MAIN(ExactModelTest)
#include "test_exact_model.moc"
