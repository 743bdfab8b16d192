// Line shapes of the plasma: Stark widths of the Balmer lines and from a
// table, van der Waals widths, the electron density fitted from them, and the
// verdict that looks at every peak.
#include "ExactModel.h"
#include "Fit.h"
#include "LineShapes.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <random>

namespace {

const QString examplesDir = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/");
const QString hydrogen = examplesDir + "hydrogen-I.csv";
const QString argon = examplesDir + "argon-I.csv";

std::size_t nearest(const std::vector<Fit::Line> &lines, double wavelength)
{
    std::size_t best = 0;
    for (std::size_t j = 0; j < lines.size(); ++j)
        if (std::fabs(lines[j].wavelength - wavelength) < std::fabs(lines[best].wavelength - wavelength))
            best = j;
    return best;
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A spectrum made by the model with the plasma's terms, with a baseline and
// Gaussian noise of a fixed seed.
struct Plasma
{
    QString lineList = hydrogen;
    double begin = 480, end = 665;
    int pixels = 4200;
    double temperature = 11000, electronDensity = 5e21, gaussian = 0.05, dopplerTemp = 3000, dopplerMass = 1.008;
    double peak = 1000, baseline = 5, noise = 2;
    double startTemperature = 8000;
    QString vary = QStringLiteral("temperature,scale,baseline,electron-density");
};

} // namespace

Q_DECLARE_METATYPE(Plasma)

namespace {

MeasuredSpectrum::Spectrum spectrumOf(const Plasma &p, const QString &extraList = QString(), double extraPeak = 0)
{
    MeasuredSpectrum::Spectrum spectrum;
    for (int i = 0; i < p.pixels; ++i)
        spectrum.x.push_back(p.begin + (p.end - p.begin) * i / (p.pixels - 1));
    const auto sum = [&](const QString &list, double mass) {
        const std::vector<Fit::Line> lines = Fit::readLineList(list);
        Fit::ExactModel model(lines, Fit::pixelBounds(spectrum.x));
        model.setLineTerms(Fit::lineTerms(lines, {}, QByteArray(), false));
        Fit::LineShape shape;
        shape.gaussian = p.gaussian;
        shape.dopplerTemp = p.dopplerTemp;
        shape.dopplerMass = mass;
        shape.electronDensity = p.electronDensity;
        model.setShape(shape);
        std::vector<double> S(spectrum.x.size());
        model.spectrum(p.temperature, 0, S.data());
        const double top = *std::max_element(S.begin(), S.end());
        for (double &value : S)
            value /= top;
        return S;
    };
    std::vector<double> y = sum(p.lineList, p.dopplerMass);
    for (double &value : y)
        value *= p.peak;
    if (!extraList.isEmpty()) {
        const std::vector<double> extra = sum(extraList, 39.948);
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] += extraPeak * extra[i];
    }
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0, p.noise);
    for (double &value : y)
        value += p.baseline + gauss(random);
    spectrum.y = y;
    return spectrum;
}

// Argon lines alone, where no line has a Stark width.
Plasma argonWithoutElectrons()
{
    Plasma p;
    p.lineList = argon;
    p.begin = 805;
    p.end = 815;
    p.pixels = 500;
    p.dopplerMass = 39.948;
    p.electronDensity = 0;
    return p;
}

Fit::Problem problemOf(const Plasma &p, const QString &vary)
{
    Fit::Problem problem;
    problem.lineListFile = p.lineList;
    problem.dopplerMass = p.dopplerMass;
    problem.parameters = Fit::defaultParameters(p.startTemperature, p.gaussian, 0, 0, p.dopplerTemp);
    Fit::setVaried(problem.parameters, vary);
    problem.measured = spectrumOf(p);
    return problem;
}

const Fit::ParameterResult &parameter(const Fit::Result &result, const std::string &name)
{
    for (const Fit::ParameterResult &one : result.parameters)
        if (one.name == name)
            return one;
    throw std::logic_error("no parameter " + name);
}

} // namespace

class PlasmaTest : public QObject
{
    Q_OBJECT

private slots:
    // The published fits, 4.800 nm (n_e / 1e23)^0.68116 for H-beta and
    // 1.098 nm (n_e / 1e23)^0.67965 for H-alpha, worked out by hand; the
    // example list's H-gamma has no such fit and stays without a Stark width.
    void balmerWidths_data()
    {
        QTest::addColumn<double>("wavelength");
        QTest::addColumn<double>("density");
        QTest::addColumn<double>("fwhm");
        QTest::newRow("H-beta 1e21") << 486.135 << 1e21 << 0.208411;
        QTest::newRow("H-beta 1e22") << 486.135 << 1e22 << 1.000187;
        QTest::newRow("H-beta 1e23") << 486.135 << 1e23 << 4.800000;
        QTest::newRow("H-alpha 1e21") << 656.279 << 1e21 << 0.0480068;
        QTest::newRow("H-alpha 1e22") << 656.279 << 1e22 << 0.229590;
        QTest::newRow("H-alpha 1e23") << 656.279 << 1e23 << 1.098000;
        QTest::newRow("H-gamma") << 434.047 << 1e22 << 0.0;
    }
    void balmerWidths()
    {
        QFETCH(double, wavelength);
        QFETCH(double, density);
        QFETCH(double, fwhm);
        const std::vector<Fit::Line> lines = Fit::readLineList(hydrogen);
        const std::vector<Fit::LineTerms> terms = Fit::lineTerms(lines, {}, QByteArray(), false);
        const std::size_t j = nearest(lines, wavelength);
        Fit::LineShape shape;
        shape.electronDensity = density;
        shape.lorentzian = 0.01; // the apparatus's adds to it
        const Fit::VoigtWidths widths = Fit::lineWidths(lines[j].wavelength, terms[j], shape);
        QVERIFY2(std::fabs(2 * widths.gamma - 0.01 - fwhm) < 2e-6 * std::max(fwhm, 1.0),
                 qPrintable(QString::number(2 * widths.gamma - 0.01, 'g', 8)));
    }

    // Width and shift scale linearly with n_e, the width as (T_e / T_ref)^exponent:
    // 0.05 nm and 0.02 nm at 1e23 m^-3 and 10,000 K with exponent -0.3.
    void starkTable_data()
    {
        QTest::addColumn<double>("density");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("shift");
        QTest::newRow("2e22 at 10,000 K") << 2e22 << 10000.0 << 0.01 << 0.004;
        QTest::newRow("5e22 at 20,000 K") << 5e22 << 20000.0 << 0.0203063 << 0.01;
    }
    void starkTable()
    {
        QFETCH(double, density);
        QFETCH(double, temperature);
        QFETCH(double, width);
        QFETCH(double, shift);
        QTemporaryDir dir;
        const QString table = dir.filePath("stark.csv");
        writeFile(table, "# width and shift at n_ref\n"
                         "wavelength,species,width,shift,n_ref,T_ref,exponent\n"
                         "811.53,Ar I,0.05,0.02,1e23,10000,-0.3\n");
        const std::vector<Fit::Line> lines = Fit::readLineList(argon);
        const std::vector<Fit::LineTerms> terms = Fit::lineTerms(lines, Fit::readStarkTable(table), QByteArray(), false);
        const std::size_t j = nearest(lines, 811.531);
        Fit::LineShape shape;
        shape.electronDensity = density;
        shape.electronTemperature = temperature;
        QVERIFY(std::fabs(Fit::starkWidth(terms[j], shape) - width) < 1e-7);
        QVERIFY(std::fabs(Fit::lineShift(terms[j], shape) - shift) < 1e-12);
        // The model's line moves by the shift: its top on a fine axis.
        std::vector<double> x;
        for (int i = 0; i <= 4000; ++i)
            x.push_back(811.3 + 0.0001 * i);
        std::vector<Fit::Line> one{lines[j]};
        Fit::ExactModel model(one, Fit::pixelBounds(x));
        model.setLineTerms({terms[j]});
        shape.gaussian = 0.002;
        model.setShape(shape);
        std::vector<double> S(x.size());
        model.spectrum(1e4, 0, S.data());
        const double top = x[std::size_t(std::max_element(S.begin(), S.end()) - S.begin())];
        QVERIFY2(std::fabs(top - (lines[j].wavelength + shift)) < 1.5e-4, qPrintable(QString::number(top, 'f', 5)));
        // No other line of the list gets the entry.
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (k != j)
                QVERIFY(!terms[k].any());
    }

    // The 811.531 nm line (4p [5/2]3 -> 4s [3/2]2) at 1 bar and 1,000 K in
    // argon, worked out in SI units: n*^2 = Ry / (E_ion - E), <R^2> =
    // n*^2/2 (5 n*^2 + 1 - 3 l(l+1)) a0^2, C6 = e^2/(4 pi eps0) alpha dR^2 / hbar,
    // w = 8.08 C6^(2/5) v^(3/5) N, and d(lambda) = lambda^2 w / (2 pi c).
    void vanDerWaalsWidth()
    {
        const std::vector<Fit::Line> lines = Fit::readLineList(argon);
        const std::vector<Fit::LineTerms> terms = Fit::lineTerms(lines, {}, QByteArray(), true);
        const std::size_t j = nearest(lines, 811.531);
        QCOMPARE(lines[j].upperL, 1);
        QCOMPARE(lines[j].lowerL, 0);
        const double Ry = 109737.31568, Eion = 127109.842;
        const double nu = Ry / (Eion - lines[j].energy), nl = Ry / (Eion - lines[j].lowerEnergy);
        const double dR2 = 0.5 * nu * (5 * nu + 1 - 6) - 0.5 * nl * (5 * nl + 1);
        QVERIFY(std::fabs(terms[j].radiusDifference - dR2) < 1e-9 * dR2);
        QVERIFY(std::fabs(dR2 - 23.86) < 0.05); // 51.57 - 27.71 a0^2 for the levels' 105462.76 and 93143.76 cm-1

        const double a0 = 5.29177210903e-11, e2 = 2.307077552e-28, hbar = 1.054571817e-34; // m, J m, J s
        const double alpha = 11.08 * a0 * a0 * a0;
        const double C6 = e2 * alpha * dR2 * a0 * a0 / hbar;
        const double mu = 0.5 * 39.948 * 1.66053906660e-27;
        const double v = std::sqrt(8 * 1.380649e-23 * 1000 / (M_PI * mu));
        const double N = 1e5 / (1.380649e-23 * 1000);
        const double w = 8.08 * std::pow(C6, 0.4) * std::pow(v, 0.6) * N;
        const double lambda = lines[j].wavelength * 1e-9;
        const double expected = lambda * lambda * w / (2 * M_PI * 2.99792458e8) * 1e9; // nm
        Fit::LineShape shape;
        shape.pressure = 1e5;
        shape.dopplerTemp = 1000;
        shape.dopplerMass = 39.948;
        const double width = Fit::vanDerWaalsWidth(lines[j].wavelength, terms[j], shape);
        QVERIFY2(std::fabs(width / expected - 1) < 1e-6, qPrintable(QString::number(width, 'g', 8)));
        QVERIFY(width > 0.005 && width < 0.05); // a few pm per bar, as measured for argon lines
    }

    // Fits of spectra the model makes, each from a start of 8,000 K and the
    // density scanned from its bounds: n_e within 5 % or two errors, and T
    // within 5 % where both Balmer lines are in the range.
    void recoversElectronDensity_data()
    {
        QTest::addColumn<Plasma>("plasma");
        QTest::addColumn<double>("tolerance");
        Plasma mid;
        QTest::newRow("5e21, H-alpha and H-beta") << mid << 0.05;
        Plasma dense;
        dense.electronDensity = 3e22;
        QTest::newRow("3e22, H-alpha and H-beta") << dense << 0.05;
        // Near what a 0.3 nm apparatus resolves: H-beta's Stark width is a
        // third of it.
        Plasma faint = mid;
        faint.electronDensity = 3e20;
        faint.gaussian = 0.3;
        QTest::newRow("3e20 under a 0.3 nm apparatus") << faint << 0.15;
        // H-beta alone cannot give the temperature; held at the truth, the
        // density is the one shape parameter varied.
        Plasma alone = mid;
        alone.begin = 470;
        alone.end = 500;
        alone.pixels = 1500;
        alone.electronDensity = 2e22;
        alone.gaussian = 0.03;
        alone.startTemperature = alone.temperature;
        alone.vary = QStringLiteral("scale,baseline,electron-density");
        QTest::newRow("2e22, H-beta alone, temperature held") << alone << 0.05;
    }
    void recoversElectronDensity()
    {
        QFETCH(Plasma, plasma);
        QFETCH(double, tolerance);
        const Fit::Result result = Fit::run(problemOf(plasma, plasma.vary));
        QVERIFY2(result.converged && result.undetermined.empty(), qPrintable(Fit::summary(result)));
        QVERIFY2(result.adequate, qPrintable(result.adequacyMessage));
        const Fit::ParameterResult &ne = parameter(result, "electron-density");
        const double off = std::fabs(ne.value - plasma.electronDensity);
        QVERIFY2(off < tolerance * plasma.electronDensity || off < 2 * ne.error, qPrintable(Fit::summary(result)));
        if (tolerance > 0.05)
            QVERIFY2(off < 2 * ne.error, qPrintable(Fit::summary(result))); // near the limit the error must cover it
        const Fit::ParameterResult &T = parameter(result, "temperature");
        QVERIFY2(std::fabs(T.value / plasma.temperature - 1) < 0.05, qPrintable(Fit::summary(result)));
    }

    // Argon lines beside a broad H-beta, two species sharing the density.
    void recoversElectronDensityBesideArgon()
    {
        Plasma p;
        p.begin = 470;
        p.end = 665;
        p.pixels = 4400;
        p.electronDensity = 2e22;
        p.gaussian = 0.03;
        Fit::Problem problem;
        // The argon lines share the hydrogen's temperature.
        problem.species = {{QStringLiteral("H"), hydrogen, 1.008, QString()},
                           {QStringLiteral("Ar"), argon, 39.948, QStringLiteral("H")}};
        const Fit::SpeciesStart start{8000, 0, p.dopplerTemp};
        problem.parameters = Fit::defaultParameters(problem.species, {start, start}, p.gaussian, 0);
        Fit::setVaried(problem.parameters, "temperature,scale,baseline,electron-density");
        problem.measured = spectrumOf(p, argon, 300);
        const Fit::Result result = Fit::run(problem);
        QVERIFY2(result.converged && result.undetermined.empty() && result.adequate, qPrintable(Fit::summary(result)));
        const Fit::ParameterResult &ne = parameter(result, "electron-density");
        const double off = std::fabs(ne.value - p.electronDensity);
        QVERIFY2(off < 0.05 * p.electronDensity || off < 2 * ne.error, qPrintable(Fit::summary(result)));
        QVERIFY2(std::fabs(parameter(result, "H.temperature").value / p.temperature - 1) < 0.05,
                 qPrintable(Fit::summary(result)));
    }

    // Below what the apparatus resolves the density is not reported as a value.
    void unresolvedDensityIsUndetermined()
    {
        Plasma p;
        p.electronDensity = 1e18;
        p.gaussian = 0.3;
        const Fit::Result result = Fit::run(problemOf(p, "temperature,scale,baseline,electron-density"));
        QVERIFY2(std::find(result.undetermined.begin(), result.undetermined.end(), "electron-density")
                     != result.undetermined.end(),
                 qPrintable(Fit::summary(result)));
        QVERIFY(Fit::summary(result).contains("electron-density = not determined by the data"));
        QVERIFY(QString::fromStdString(Fit::reportJson(result)).contains("\"electron-density\": {\"value\": null"));
    }

    // One width scale for both Balmer lines trades temperature for width:
    // the whole spectrum looks explained, H-beta's neighbourhood does not.
    void verdictLooksAtEveryPeak()
    {
        const Plasma p;
        const Fit::Result missed = Fit::run(problemOf(p, "temperature,scale,baseline,broadening"));
        QVERIFY(missed.converged);
        QVERIFY2(!missed.adequate, qPrintable(Fit::summary(missed)));
        QVERIFY2(missed.adequacyMessage.contains("H I line at 486.135 nm"), qPrintable(missed.adequacyMessage));
        const Fit::Result fitted = Fit::run(problemOf(p, "temperature,scale,baseline,electron-density"));
        QVERIFY2(fitted.adequate, qPrintable(fitted.adequacyMessage));
    }

    // Each of these is bad input, named.
    void refusals_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("message");
        const QByteArray header = "wavelength,species,width,shift,n_ref,T_ref,exponent\n";
        QTest::newRow("negative pressure") << "pressure" << QByteArray() << "pressure must be zero or more";
        QTest::newRow("missing column") << "table" << QByteArray("wavelength,species,width,n_ref,T_ref,exponent\n811.5,Ar I,0.05,1e23,1e4,0\n")
                                        << "names no column \"shift\"";
        QTest::newRow("negative width") << "table" << header + "811.53,Ar I,-0.05,0,1e23,1e4,0\n"
                                        << "Line 2 of the Stark table stark.csv: the width -0.05 nm is negative";
        QTest::newRow("short line") << "table" << header + "811.53,Ar I,0.05\n" << "Line 2 of the Stark table stark.csv: no shift";
        QTest::newRow("no Stark line in range") << "argon" << QByteArray() << "no line in the fitted range";
    }
    void refusals()
    {
        QFETCH(QString, what);
        QFETCH(QByteArray, table);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const Plasma p = argonWithoutElectrons();
        Fit::Problem problem = problemOf(p, what == "argon" ? "temperature,scale,baseline,electron-density"
                                                            : "temperature,scale,baseline");
        if (what == "pressure")
            problem.pressure = -1;
        if (!table.isEmpty()) {
            problem.starkTableFile = dir.filePath("stark.csv");
            writeFile(problem.starkTableFile, table);
        }
        try {
            Fit::run(problem);
            QFAIL("accepted");
        } catch (const Fit::InputError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        }
    }

    // An entry that matches no line is said, and the fit goes on.
    void unmatchedEntryIsAWarning()
    {
        QTemporaryDir dir;
        const Plasma p = argonWithoutElectrons();
        Fit::Problem problem = problemOf(p, "temperature,scale,baseline");
        problem.starkTableFile = dir.filePath("stark.csv");
        writeFile(problem.starkTableFile, "wavelength,species,width,shift,n_ref,T_ref,exponent\n"
                                          "811.53,Ar I,0.05,0,1e23,1e4,0\n812.0,Ar I,0.05,0,1e23,1e4,0\n");
        const Fit::Result result = Fit::run(problem);
        QCOMPARE(result.warnings.size(), 1);
        QVERIFY2(result.warnings.first().contains("Line 3 of the Stark table stark.csv (812 nm, Ar I) matches no line"),
                 qPrintable(result.warnings.first()));
    }
};

QTEST_GUILESS_MAIN(PlasmaTest)
#include "test_plasma.moc"
