// Times fits of spectra that the fit's own model makes at known parameters,
// with seeded noise, and how long one computation of the line responses takes.
// Run by hand:
//   glimmerline-fit-bench [data directory]
//   glimmerline-fit-bench --write-example FILE [data directory]
// The second form writes the synthetic measured spectrum shipped in examples/.
#include "HeapReuse.h"
#include "ExactModel.h"
#include "Fit.h"
#include "ProblemText.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// Times the fit and the model beneath it on spectra of known origin. A Case holds both the truth a
// spectrum is made from and the start of its fit; synthesize turns it into counts, and benchFits
// fits it and prints the fitted temperature beside the true one. The other two benchmarks build
// their own data, one for two-temperature fits and one for bare model evaluations. main either
// runs all three in turn or only writes the example file, which goes through the same synthesize.
// Seeds are fixed, so repeated runs work on the same data.
struct Case
{
    const char *name;
    const char *lineList;
    double begin;
    double end;
    int pixels;
    bool nonUniform;
    // This and squareWidth also occur inside shape. The copies here go to the fit's Problem and
    // those in shape make the data, so they must agree, or the fit would use another model than
    // the data.
    double dopplerMass;
    double squareWidth;
    Fit::LineShape shape;
    double temperature;
    double baseline;
    // Counts per nm, measured from the middle of the window.
    double slope;
    // Comma-separated parameter names for Fit::setVaried; benchFits also searches this text for
    // "gaussian".
    const char *vary;
    double startTemperature;
    double noise; // fraction of the peak
    // Adds one outlying pixel to the data and also switches the fit to its robust form.
    bool spike;
};

// Takes seven doubles in a row, so two swapped arguments still compile; callers must keep this
// order. Fields not set here, such as electronDensity, keep their defaults.
Fit::LineShape shape(double shift, double gaussian, double lorentzian, double broadening, double dopplerTemp,
                     double dopplerMass, double squareWidth)
{
    Fit::LineShape s;
    s.shift = shift;
    s.gaussian = gaussian;
    s.lorentzian = lorentzian;
    s.broadening = broadening;
    s.dopplerTemp = dopplerTemp;
    s.dopplerMass = dopplerMass;
    s.squareWidth = squareWidth;
    return s;
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<Case> &cases()
{
    static const std::vector<Case> list{
        {"Ar I 415-860 nm", "argon-I.csv", 415, 860, 3000, false, 40, 0.05, shape(0, 0.08, 0.01, 1, 500, 40, 0.05),
         9000, 50, 0, "temperature,scale,baseline", 3000, 0.002, false},
        {"Ar I non-uniform, slope", "argon-I.csv", 415, 860, 3000, true, 40, 0.05,
         shape(0, 0.08, 0.01, 1, 500, 40, 0.05), 14000, 50, 0.8, "temperature,scale,baseline,slope", 3000, 0.002,
         false},
        {"Ar I shift + gaussian", "argon-I.csv", 740, 830, 1500, false, 40, 0.05,
         shape(0.03, 0.12, 0.01, 1, 500, 40, 0.05), 9000, 50, 0, "temperature,scale,baseline,shift,gaussian", 3000,
         0.002, false},
        {"Ar I spike, robust", "argon-I.csv", 415, 860, 3000, false, 40, 0.05, shape(0, 0.08, 0.01, 1, 500, 40, 0.05),
         9000, 50, 0, "temperature,scale,baseline", 3000, 0.002, true},
        {"OH 306-312 nm shift", "oh-A-X.csv", 306, 312, 1200, false, 17, 0, shape(0.01, 0.04, 0, 0, 1500, 17, 0), 3500,
         20, 0, "temperature,scale,baseline,shift", 1000, 0.01, false},
        {"N2+ 387-391.6 nm gaussian", "n2plus-first-negative.csv", 387, 391.6, 800, true, 28, 0,
         shape(0, 0.05, 0.005, 0, 300, 28, 0), 2500, 0, 0, "temperature,scale,baseline,gaussian", 800, 0.02, false},
        // Held-out-like: a few thousand pixels, the default varied set.
        {"held-out-like OH 300-320 nm", "oh-A-X.csv", 300, 320, 4000, false, 17, 0.02,
         shape(0, 0.06, 0.005, 1, 1000, 17, 0.02), 4200, 30, 0, "temperature,scale,baseline", 1000, 0.01, false},
        {"held-out-like N2+ 370-392 nm", "n2plus-first-negative.csv", 370, 392, 4000, false, 28, 0,
         shape(0, 0.05, 0.005, 0, 300, 28, 0), 3000, 10, 0, "temperature,scale,baseline", 800, 0.01, false},
        {"held-out-like N2+, gaussian varied", "n2plus-first-negative.csv", 383, 392, 3000, false, 28, 0,
         shape(0, 0.05, 0.005, 0, 300, 28, 0), 2500, 10, 0, "temperature,scale,baseline,gaussian", 800, 0.01, false},
        // A stand-in for a measured OH spectrum, with shift and instrument width fitted.
        {"OH stand-in 302-316 nm, shift + gaussian", "oh-A-X.csv", 302, 316, 1024, false, 17, 0,
         shape(-0.4, 0.06, 0, 0, 2000, 17, 0), 2000, 20, 0, "temperature,scale,baseline,slope,shift,gaussian", 1000,
         0.01, false},
        {"held-out-like Ar I 690-860 nm", "argon-I.csv", 690, 860, 3400, false, 40, 0,
         shape(0, 0.1, 0.01, 1, 300, 40, 0), 10000, 20, 0, "temperature,scale,baseline", 3000, 0.002, false},
    };
    return list;
}

std::vector<double> axis(const Case &c)
{
    std::vector<double> x(std::size_t(c.pixels));
    for (int i = 0; i < c.pixels; ++i) {
        const double t = double(i) / (c.pixels - 1);
        // Keeps both ends fixed while the spacing grows steadily, by half from the first pixel to
        // the last. At t = 0.5, u is 0.5625 / 1.25 = 0.45, so a window of 415 to 860 nm has its
        // middle pixel near 615 nm instead of 637.5 nm.
        const double u = c.nonUniform ? (t + 0.25 * t * t) / 1.25 : t;
        x[std::size_t(i)] = c.begin + (c.end - c.begin) * u;
    }
    return x;
}

// The measured spectrum the case describes, with a peak of 10,000 counts.
MeasuredSpectrum::Spectrum synthesize(const Case &c, const std::vector<Fit::Line> &lines, double &scale)
{
    MeasuredSpectrum::Spectrum measured;
    measured.fileName = QString::fromLatin1(c.name);
    measured.x = axis(c);
    const std::vector<double> S = Fit::modelSpectrum(lines, measured.x, c.shape, c.temperature);
    const double peak = 1e4;
    // Handed back to the caller as the factor from model units to counts; writeExample prints it.
    scale = peak / *std::max_element(S.begin(), S.end());
    // The slope turns about the middle of the window, so it leaves the baseline there unchanged. A
    // slope of 0.8 over 415 to 860 nm adds -178 counts at one end and +178 at the other.
    const double x0 = 0.5 * (measured.x.front() + measured.x.back());
    // Every case starts from the same seed, so its noise does not depend on which cases ran before
    // it.
    std::mt19937 random(12345);
    std::normal_distribution<double> noise(0.0, c.noise * peak);
    for (std::size_t i = 0; i < S.size(); ++i)
        measured.y.push_back(scale * S[i] + c.baseline + c.slope * (measured.x[i] - x0) + noise(random));
    // The spike is added after the noise: for 3000 pixels, index 1000 gains 50,000 counts, five
    // times the peak.
    if (c.spike)
        measured.y[S.size() / 3] += 5 * peak;
    return measured;
}

// Prints one row per case. A fit that does not converge is marked in its row but does not change
// the return value, which is 0 unless an exception leaves the function.
int benchFits(const QString &dataDir)
{
    std::printf("%-32s %6s %6s %8s %5s %5s %22s %9s\n", "case", "pixels", "lines", "seconds", "iter", "eval",
                "temperature fitted", "true");
    for (const Case &c : cases()) {
        const QString lineList = dataDir + "/" + QString::fromLatin1(c.lineList);
        const std::vector<Fit::Line> lines = Fit::readLineList(lineList);
        double scale = 0;
        Fit::Problem problem;
        problem.lineListFile = lineList;
        problem.measured = synthesize(c, lines, scale);
        problem.squareWidth = c.squareWidth;
        problem.dopplerMass = c.dopplerMass;
        problem.robust = c.spike;
        // The widths and the Doppler temperature start at their true values, so the temperature is
        // what the fit has to find, along with the other names in vary.
        problem.parameters = Fit::defaultParameters(c.startTemperature, c.shape.gaussian, c.shape.lorentzian,
                                                    c.shape.broadening, c.shape.dopplerTemp);
        // When the Gaussian width is varied it must not start at the truth, so it is moved to 0.1
        // nm; the cases that vary it have true widths from 0.05 to 0.12. The index 5 relies on the
        // order in which defaultParameters returns the parameters.
        if (QString::fromLatin1(c.vary).contains("gaussian"))
            problem.parameters[5].start = 0.1;
        Fit::setVaried(problem.parameters, QString::fromLatin1(c.vary));

        // A model of its own, apart from the one the fit uses: it gives the time of a single
        // setShape and the number of lines in range for the printed row.
        Fit::ExactModel model(lines, Fit::pixelBounds(problem.measured.x));
        const auto start = Clock::now();
        model.setShape(c.shape);
        const double responseSeconds = std::chrono::duration<double>(Clock::now() - start).count();

        const Fit::Result result = Fit::run(problem);
        // The seconds column is the time the fit reports for itself, so making the spectrum and
        // reading the list here are not in it. parameters[0] is taken to be the temperature.
        std::printf("%-32s %6zu %6d %8.3f %5d %5d %12.1f +- %6.1f %9.1f%s   (responses once: %.3f s)\n", c.name,
                    problem.measured.x.size(), model.linesInRange(), result.seconds, result.iterations,
                    result.evaluations, result.parameters[0].value, result.parameters[0].error, c.temperature,
                    result.converged ? "" : " NOT CONVERGED", responseSeconds);
    }
    return 0;
}

// Two temperatures: an N2+ B-X window of 700 pixels (v' = 0 to 4) at
// T_rot = 600 K and T_vib = 3500 K, fitted with the shift and the Gaussian
// varied, as two temperatures and as free vibrational populations; the
// median of five runs each.
int benchTwoTemperatures(const QString &dataDir)
{
    const QString list = dataDir + "/n2plus-first-negative.csv";
    const std::vector<Fit::Line> lines = Fit::readLineList(list);
    MeasuredSpectrum::Spectrum measured;
    measured.fileName = QStringLiteral("n2plus-two-temperatures");
    // 699 steps for 700 pixels, so the axis runs from 381 to 392 nm with both ends included.
    for (int i = 0; i < 700; ++i)
        measured.x.push_back(381 + 11.0 * i / 699);
    Fit::ExactModel model(lines, Fit::pixelBounds(measured.x));
    model.setShape(shape(0.004, 0.03, 0, 0, 300, 28, 0));
    std::vector<double> S(measured.x.size());
    // The rotational temperature comes first, then the vibrational one.
    const double T[] = {600, 3500};
    Fit::LineSums sums;
    // Points at the buffer of S, so the model writes straight into it; S must keep its size until
    // the spectrum is computed.
    sums.S = {S.data()};
    model.spectrum(Fit::Population::twoTemperatures(0, 0), T, sums);
    const double peak = *std::max_element(S.begin(), S.end());
    std::mt19937 random(12345);
    std::normal_distribution<double> noise(0.0, 30.0);
    for (double s : S)
        measured.y.push_back(1e4 * s / peak + 200 + noise(random));

    // Both forms are fitted to the same measured spectrum, so their times and temperatures can be
    // compared directly.
    for (const char *populations : {"boltzmann", "free"}) {
        Fit::ProblemText text;
        text.inputFile = list;
        text.temperature = 2000;
        text.gaussian = QStringLiteral("0.05");
        text.dopplerMass = QStringLiteral("28");
        text.vary = QStringLiteral("temperature,scale,baseline,gaussian,shift");
        text.vibrationalPopulations = QString::fromLatin1(populations);
        Fit::Problem problem = Fit::problemFromText(text);
        // The text fields describe the line list and the fit but not these counts, so the spectrum
        // is put in after the problem is built.
        problem.measured = measured;
        std::vector<double> seconds;
        Fit::Result result;
        for (int repeat = 0; repeat < 5; ++repeat) {
            result = Fit::run(problem);
            seconds.push_back(result.seconds);
        }
        // Sorting puts the median of the five times at index 2, which the line below prints. The
        // other printed values belong to the last repeat.
        std::sort(seconds.begin(), seconds.end());
        std::printf("N2+ 381-392 nm, 700 px, %s: %.3f s median of 5, %d iterations, %d evaluations, T_rot %.1f +- %.1f K",
                    std::string(populations) == "free" ? "free vibrational populations" : "two temperatures",
                    seconds[2], result.iterations, result.evaluations, result.parameters[0].value,
                    result.parameters[0].error);
        // With free populations the vibrational temperature is read from the populations' own
        // results; otherwise, or when that list is empty, it is parameter 1.
        if (std::string(populations) == "free" && !result.populationTemperatures.empty())
            std::printf(", T_vib of the populations %.1f +- %.1f K\n", result.populationTemperatures.front().value,
                        result.populationTemperatures.front().error);
        else
            std::printf(", T_vib %.1f +- %.1f K\n", result.parameters[1].value, result.parameters[1].error);
    }
    return 0;
}

// Takes a copy, so the caller's order is kept. The values must not be empty; for an even count it
// returns the upper of the two middle ones, so of four values the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One evaluation of the four-list survey after a change of shape, and 200
// evaluations of the Ar I example with other strength factors each time.
int benchEvaluations(const QString &dataDir)
{
    std::vector<Fit::Line> lines;
    for (const char *name : {"oh-A-X.csv", "n2plus-first-negative.csv", "hydrogen-I.csv", "argon-I.csv"}) {
        const std::vector<Fit::Line> list = Fit::readLineList(dataDir + "/" + QString::fromLatin1(name));
        lines.insert(lines.end(), list.begin(), list.end());
    }
    // 2240 steps of 0.25 nm cover 300 to 860 nm with both ends.
    std::vector<double> x(2241);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 300 + 0.25 * double(i);
    std::vector<double> S(x.size());
    for (Fit::Integration integration : {Fit::Integration::Reference, Fit::Integration::Fast}) {
        Fit::ExactModel model(lines, Fit::pixelBounds(x), integration);
        std::vector<double> seconds;
        for (int repeat = 0; repeat < 7; ++repeat) {
            const auto start = Clock::now();
            // The shift differs in each repeat, from 0 to 0.006 nm, so no repeat asks for the
            // shape the model already has. The time covers this and the spectrum computed from it.
            model.setShape(shape(0.001 * repeat, 0.2, 0.01, 1, 1000, 28, 0.1));
            model.spectrum(5000, 0, S.data());
            seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::printf("survey 300-860 nm, %zu px, %d lines, one evaluation after a shape change (%s): %.4f s\n", x.size(),
                    model.linesInRange(), integration == Fit::Integration::Fast ? "fast" : "reference", median(seconds));
    }
    const std::vector<Fit::Line> argon = Fit::readLineList(dataDir + "/argon-I.csv");
    std::vector<double> example(4601);
    for (std::size_t i = 0; i < example.size(); ++i)
        example[i] = 400 + 0.1 * double(i);
    Fit::ExactModel model(argon, Fit::pixelBounds(example));
    std::vector<double> E(example.size());
    std::mt19937 random(7);
    std::normal_distribution<double> factor(1.0, 0.1);
    // The span covers one setShape, the drawing of the random factors and 200 spectra. The shape
    // is set once before the loop, so the repeated part changes only the strengths.
    const auto start = Clock::now();
    model.setShape(shape(0, 0.1, 0.01, 1, 300, 40, 0));
    for (int k = 0; k < 200; ++k) {
        // One factor for each line of the list, including lines outside the window, drawn around 1
        // with a standard deviation of 0.1.
        std::vector<double> factors(argon.size());
        for (double &f : factors)
            f = factor(random);
        model.setStrengthFactors(factors);
        model.spectrum(8000, 0, E.data());
    }
    std::printf("Ar I example, 200 evaluations with other strength factors: %.3f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
    return 0;
}

// The example of the README: Ar I at 8000 K over 400-860 nm in 0.1 nm pixels,
// Gaussian noise of 20 counts on a 10,000-count peak, baseline 100 counts.
int writeExample(const QString &fileName, const QString &dataDir)
{
    // Only the fields synthesize reads matter here; the empty vary and the start temperature are
    // not used, as nothing is fitted.
    Case c{"example", "argon-I.csv", 400, 860, 4601, false, 40, 0, shape(0, 0.1, 0.01, 1, 300, 40, 0), 8000, 100, 0,
           "", 8000, 0.002, false};
    double scale = 0;
    const MeasuredSpectrum::Spectrum measured =
        synthesize(c, Fit::readLineList(dataDir + "/" + QString::fromLatin1(c.lineList)), scale);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
        return 1;
    }
    // This header repeats by hand the numbers of the case above and the seed in synthesize, so a
    // change to either must be made here too. The 20 counts are 0.002 of the 10,000-count peak.
    file.write("# Synthetic Ar I spectrum made by Glimmerline's fit model (glimmerline-fit-bench --write-example):\n"
               "# T = 8000 K, Gaussian 0.1 nm, Lorentzian 0.01 nm, broadening 1, Doppler 300 K / 40 amu,\n"
               "# baseline 100 counts, Gaussian noise of 20 counts (seed 12345).\n"
               "# wavelength_nm,counts\n");
    for (std::size_t i = 0; i < measured.x.size(); ++i)
        file.write(QStringLiteral("%1,%2\n")
                       .arg(QString::number(measured.x[i], 'f', 3), QString::number(measured.y[i], 'f', 1))
                       .toLatin1());
    std::printf("scale %.10g\n", scale);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the programs do.
    HeapReuse::keepFreedMemory();
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QString example;
    // The switch counts only as the first argument and with a file name after it. Dropping both
    // leaves the data directory, if given, as the first argument in either form of the call.
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--write-example")) {
        example = arguments.at(1);
        arguments = arguments.mid(2);
    }
    const QString dataDir = arguments.isEmpty() ? QStringLiteral(GLIMMERLINE_DATA_DIR) : arguments.first();
    // An exception from any benchmark, such as one thrown while reading a list, ends the program
    // with its message and status 1; the later benchmarks are then not run.
    try {
        if (!example.isEmpty())
            return writeExample(example, dataDir);
        benchEvaluations(dataDir);
        benchTwoTemperatures(dataDir);
        return benchFits(dataDir);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
