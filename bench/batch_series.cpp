// Writes a series of synthetic measured spectra for the batch-fit benchmarks:
// one wavelength column and 60 spectra (or COUNT), each at its own
// temperature, with noise of its own, and a file of the true temperatures.
// BEGIN END PIXELS replace the series' own window.
//
//   glimmerline-batch-series ar|n2 SERIES.csv TRUTH.csv [data directory [COUNT [BEGIN END PIXELS]]]
#include "ExactModel.h"
#include "LineList.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Builds a table of noisy synthetic spectra on one shared wavelength axis, and a second table
// holding the temperature behind each of them. main copies a preset, lets the arguments replace
// its window, and sets up the lines, axis and line shape once. It then computes one model spectrum
// per temperature and adds baseline and noise. The spectra are kept as columns in memory because
// the output has one row per pixel, so no row can be written before the last spectrum exists.
// Fixed seeds make a run repeatable.
struct Series
{
    const char *lineList;
    double begin;
    double end;
    int pixels;
    double dopplerMass;
    double gaussian;
    double lorentzian;
    double broadening;
    double coldest;  // K, the first spectrum
    double hottest;  // K, the last
    double baseline;
    double noise;    // fraction of the peak
};

// The values are positional and must follow the order of the fields. With a peak of 1e4, a noise
// of 0.002 is 20 counts here, and 0.01 in the next preset is 100 counts.
const Series argon{"argon-I.csv", 690, 860, 3200, 40, 0.1, 0.01, 1, 7000, 13000, 20, 0.002};
const Series nitrogen{"n2plus-first-negative.csv", 370, 392, 3000, 28, 0.05, 0.005, 0, 1500, 4500, 10, 0.01};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The size is tested first, so arguments[0] is not read from an empty list.
    if (arguments.size() < 3 || (arguments[0] != QLatin1String("ar") && arguments[0] != QLatin1String("n2"))) {
        std::fprintf(stderr, "usage: glimmerline-batch-series ar|n2 SERIES.csv TRUTH.csv "
                             "[data directory [COUNT [BEGIN END PIXELS]]]\n");
        return 2;
    }
    Series series = arguments[0] == QLatin1String("ar") ? argon : nitrogen;
    const QString dataDir = arguments.value(3, QStringLiteral(GLIMMERLINE_DATA_DIR));
    const int spectrumCount = arguments.value(4, QStringLiteral("60")).toInt();
    // The window is replaced only when all three values are given; with one or two of them the
    // preset's window stays.
    if (arguments.size() >= 8) {
        series.begin = arguments[5].toDouble();
        series.end = arguments[6].toDouble();
        series.pixels = arguments[7].toInt();
    }
    // Text that is not a number parses as 0, so a bad COUNT or PIXELS stops here. Both are divided
    // by after subtracting 1, hence the minimum of 2. The negated comparison also rejects a NaN
    // bound.
    if (spectrumCount < 2 || series.pixels < 2 || !(series.end > series.begin)) {
        std::fprintf(stderr, "glimmerline-batch-series: COUNT and PIXELS must be at least 2, END above BEGIN\n");
        return 2;
    }
    const std::vector<Fit::Line> lines = Fit::readLineList(dataDir + "/" + QString::fromLatin1(series.lineList));

    std::vector<double> x(std::size_t(series.pixels));
    for (int i = 0; i < series.pixels; ++i)
        x[std::size_t(i)] = series.begin + (series.end - series.begin) * i / (series.pixels - 1);
    Fit::LineShape shape;
    shape.gaussian = series.gaussian;
    shape.lorentzian = series.lorentzian;
    shape.broadening = series.broadening;
    shape.dopplerTemp = 300;
    shape.dopplerMass = series.dopplerMass;

    std::vector<std::vector<double>> columns;
    QByteArray truth = "spectrum,temperature\n";
    const double peak = 1e4;
    for (int s = 0; s < spectrumCount; ++s) {
        // Both end temperatures are included: for ar with 60 spectra the step is 6000/59, so s = 1
        // gives 7101.7 K and s = 59 gives 13000 K.
        const double temperature = series.coldest + (series.hottest - series.coldest) * s / (spectrumCount - 1);
        const std::vector<double> S = Fit::modelSpectrum(lines, x, shape, temperature);
        const double scale = peak / *std::max_element(S.begin(), S.end());
        // A generator per spectrum ties the noise to s alone, not to how many numbers the earlier
        // spectra drew.
        std::mt19937 random(1000 + unsigned(s));
        std::normal_distribution<double> noise(0.0, series.noise * peak);
        std::vector<double> y(S.size());
        for (std::size_t i = 0; i < S.size(); ++i)
            y[i] = scale * S[i] + series.baseline + noise(random);
        columns.push_back(std::move(y));
        // Names the spectrum by its column in the series file, counted from 1 with the wavelength
        // first: s = 0 is column 2, headed s1.
        truth += QByteArray::number(s + 2) + ',' + QByteArray::number(temperature, 'f', 1) + '\n';
    }

    QFile seriesFile(arguments[1]);
    QFile truthFile(arguments[2]);
    if (!seriesFile.open(QIODevice::WriteOnly) || !truthFile.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s or %s\n", qPrintable(arguments[1]), qPrintable(arguments[2]));
        return 1;
    }
    QByteArray text = "wavelength_nm";
    for (int s = 0; s < spectrumCount; ++s)
        text += ",s" + QByteArray::number(s + 1);
    text += '\n';
    for (std::size_t i = 0; i < x.size(); ++i) {
        text += QByteArray::number(x[i], 'f', 4);
        for (const std::vector<double> &y : columns)
            text += ',' + QByteArray::number(y[i], 'f', 1);
        text += '\n';
    }
    seriesFile.write(text);
    truthFile.write(truth);
    return 0;
}
