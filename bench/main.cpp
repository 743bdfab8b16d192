// Times each grid stage and a four-panel run, the four-panel runs the
// speed figures refer to, the reader, and the rate of complex probability
// evaluations. Run by hand:
//   glimmerline-bench [data directory]
#include "HeapReuse.h"
#include "Profiles.h"
#include "Settings.h"
#include "Simulation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#if __has_include("VoigtRow.h")
#include "VoigtGrid.h"
#include "VoigtRow.h"
// Times the simulation pipeline at several depths: single stages, whole runs of four temperature
// panels, the line-list reader and the bare profile function. Each Case names a line list and
// window, and fillSettings turns it into the text settings a Simulation takes. secondsOf does the
// timing for all of them, and figures taken from repeated runs are medians. main works in a
// temporary directory, where it also writes a large synthetic list, then runs the stage timings
// for all cases and the rest for chosen ones.
#define GLIMMERLINE_HAS_VOIGT_ROW 1
#endif

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>
#include <cstdio>
#include <functional>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// The work returns nothing, so callers pass results out through captured references. An exception
// from the work passes through, and no time is returned.
double secondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The numbers are kept as text because Settings takes them as text.
struct Case
{
    QString name;
    QString file;
    QString begin;
    QString end;
    QString mass;
};

// 100,000 lines spread over 300-400 nm with varied energies and weights.
QString writeSyntheticList(const QString &directory)
{
    const QString name = directory + "/synthetic-100000.csv";
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    // Declared after file and so destroyed before it: the buffered text is flushed while the file
    // is still open, and the list is complete when the caller gets its name.
    QTextStream out(&file);
    out << "synthetic line list\ncolumns\n";
    std::mt19937 generator(12345);
    std::uniform_real_distribution<double> energy(20000.0, 60000.0);
    std::uniform_int_distribution<int> weight(1, 9);
    std::uniform_real_distribution<double> strength(1e5, 1e8);
    const int lines = 100000;
    for (int i = 0; i < lines; ++i) {
        // The half step centres the lines in equal cells of 0.001 nm, so they run from 300.0005 to
        // 399.9995 and none lies on the edge of the window.
        const double wavelength = 300.0 + 100.0 * (i + 0.5) / lines;
        // The wavelength is formatted with six decimals because the stream's default of six
        // significant digits would round it to three decimals, as coarse as the line spacing.
        out << QString::number(wavelength, 'f', 6) << "," << energy(generator) << "," << i << ","
            << weight(generator) << "," << strength(generator) << "\n";
    }
    return name;
}

// Sets the values the benchmarks share. A caller that wants another scale factor or pixel width
// must set it after this call, as fourPanelRun does, or it is overwritten.
void fillSettings(Settings &settings, const Case &run, const QString &temperature)
{
    settings.cfalt = "1";
    settings.gammali = "0.01";
    settings.gammagi = "0.02";
    settings.wsa = run.begin.toStdString();
    settings.wsz = run.end.toStdString();
    settings.wsd = "0.01";
    settings.square = "0";
    settings.temp = temperature.toStdString();
    settings.file = run.file.toStdString();
    settings.scaleFactor = "1";
    settings.outFile = "bench";
    settings.dopplerTemp = "300";
    settings.dopplerMass = run.mass.toStdString();
}

// Runs the stages one by one on a single Simulation, each working on what the one before left in
// it, so their order is fixed. The four-panel figure then comes from fresh Simulations that run
// the whole pipeline.
void timeStages(const Case &run)
{
    Settings settings;
    fillSettings(settings, run, "5000");
    Simulation sim(1, false);
    sim.settings = &settings;
    sim.clearLineTable();
    try {
        const double read = secondsOf([&] { sim.simulation_readFile(); });
        const double boltzmann = secondsOf([&] { sim.simulation_boltzmann(); });
        const double wanposl = secondsOf([&] { sim.simulation_wanposl(); });
        // Copied between wanposl and convolil, so the printed count is the grid as wanposl left
        // it.
        const int gridPoints = sim.anzstep;
        const double convolil = secondsOf([&] { sim.simulation_convolil(); });
        sim.releaseWorkArrays();

        double fourPanels = 0;
        const QString temperatures[] = {"3000", "5000", "8000", "12000"};
        // One cache serves all four panels, so the sum is the cost of a run with shared lists, not
        // four times a single panel.
        LineListCache lineLists;
        // Repeats the temperatures of the array above; the two lists must be kept the same.
        lineLists.voigtPass.expectTemperatures({"3000", "5000", "8000", "12000"});
        for (int panel = 1; panel <= 4; ++panel) {
            Simulation panelRun(panel, false);
            panelRun.lineListCache = &lineLists;
            Settings panelSettings;
            fillSettings(panelSettings, run, temperatures[panel - 1]);
            // Only the pipeline is timed; creating the Simulation and filling its settings are
            // left out.
            fourPanels += secondsOf([&] { panelRun.runPipeline(&panelSettings); });
        }
        std::printf("%-28s %7d lines %7d points  read %8.4f s  boltzmann %8.4f s  wanposl %8.4f s"
                    "  convolil %8.4f s  four panels %8.4f s\n",
                    qPrintable(run.name), sim.lineCount, gridPoints, read, boltzmann, wanposl, convolil,
                    fourPanels);
    } catch (const QString &message) {
        // A failing case is reported in its own row, and main goes on to the next one.
        std::printf("%-28s failed: %s\n", qPrintable(run.name), qPrintable(message));
    }
}

// Arguments as the Voigt regime meets them: offsets up to 50 line widths,
// y from the pressure width over the Doppler width.
void timeComplexProbability()
{
    const int evaluations = 20000000;
    // The sum is printed at the end, so the compiler cannot drop the evaluations as unused.
    double sink = 0;
    const double seconds = secondsOf([&] {
        for (int i = 0; i < evaluations; ++i) {
            // x takes 10007 values from -1500 to just under 1500, and y below takes 13 values from
            // 5 to 29. The two counts share no factor, so a pair comes back only after 130,091
            // evaluations.
            const double x = -1500.0 + 3000.0 * (i % 10007) / 10007.0;
            const double y = 5.0 + (i % 13) * 2.0;
            double re = 0;
            double im = 0;
            complexProbability(x, y, re, im);
            sink += re;
        }
    });
    std::printf("complexProbability: %.3g evaluations per second (checksum %g)\n",
                evaluations / seconds, sink);
}

// Sorts its own copy; the values must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The four panels of one run as the runner drives them (the line list read
// once), log lines collected.
double fourPanelRun(const Case &run, const QString &scaleFactor, const QString &pixelWidth, Simulation::Model model)
{
    const QString temperatures[] = {"3000", "5000", "8000", "12000"};
    QStringList log;
    double seconds = 0;
    LineListCache lineLists;
    std::vector<std::string> expected;
    for (const QString &temperature : temperatures)
        expected.push_back(temperature.toStdString());
    // The shared pass is told all four temperatures before the first panel runs.
    lineLists.voigtPass.expectTemperatures(expected);
    for (int panel = 1; panel <= 4; ++panel) {
        Simulation panelRun(panel, false);
        panelRun.lineListCache = &lineLists;
        panelRun.model = model;
        // Receives the log lines as the pipeline emits them, so collecting them is part of the
        // measured time. log is declared outside the loop and outlives each panelRun.
        QObject::connect(&panelRun, &Simulation::debugPanel, [&log](const QString &line) { log << line; });
        Settings settings;
        fillSettings(settings, run, temperatures[panel - 1]);
        settings.scaleFactor = scaleFactor.toStdString();
        settings.wsd = pixelWidth.toStdString();
        seconds += secondsOf([&] { panelRun.runPipeline(&settings); });
    }
    return seconds;
}

// Each repeat is a full fourPanelRun with a new cache, so no repeat profits from a list held by an
// earlier one.
void timeFourPanelRuns(const Case &run, const QString &scaleFactor, const QString &pixelWidth, int repeats,
                       Simulation::Model model = Simulation::Model::Classic)
{
    std::vector<double> seconds;
    for (int i = 0; i < repeats; ++i)
        seconds.push_back(fourPanelRun(run, scaleFactor, pixelWidth, model));
    std::printf("four panels%s, %s, scale factor %s, pixel %s: median %.4f s (min %.4f s, %d runs)\n",
                model == Simulation::Model::Exact ? " (exact line shapes)" : "", qPrintable(run.name),
                qPrintable(scaleFactor), qPrintable(pixelWidth), median(seconds),
                *std::min_element(seconds.begin(), seconds.end()), repeats);
}

// Uses a new Simulation for each of the five reads and divides the line count of the last by the
// median time.
void timeReader(const Case &run)
{
    std::vector<double> seconds;
    int lines = 0;
    for (int i = 0; i < 5; ++i) {
        Settings settings;
        fillSettings(settings, run, "5000");
        Simulation sim(1, false);
        sim.settings = &settings;
        seconds.push_back(secondsOf([&] { sim.simulation_readFile(); }));
        lines = sim.lineCount;
    }
    std::printf("reader, %s: %.3g lines per second (median of 5)\n", qPrintable(run.name),
                lines / median(seconds));
}

#ifdef GLIMMERLINE_HAS_VOIGT_ROW
// The vector form on the same arguments, on one thread and on all.
void timeVectorProfiles()
{
    const std::size_t count = 1 << 16;
    const int sweeps = 300;
    std::vector<double> offset(count);
    for (std::size_t i = 0; i < count; ++i)
        offset[i] = -1500.0 + 3000.0 * (i % 10007) / 10007.0;
    // Handles every step-th sweep beginning at first: with 4 threads, thread 1 takes sweeps 1, 5,
    // 9 and so on, so the threads together cover each sweep once. The output buffer belongs to the
    // call, so threads do not share it.
    const auto sweep = [&](int first, int step, double &sink) {
        std::vector<double> out(offset.size());
        for (int s = first; s < sweeps; s += step) {
            const VoigtRow::Point point = VoigtRow::pointFor(2.0, 2.0 * (5.0 + (s % 13) * 2.0) * 2.0 / 1.6651092223153954);
            VoigtRow::profiles(point, offset.data(), 0.0, VoigtRow::Side::Below, out.data(), count);
            sink += out[s % count];
        }
    };
    const int cores = VoigtGrid::threadCount();
    for (const int threads : {1, cores}) {
        // One slot per thread, so no two threads write the same element and no lock is needed.
        std::vector<double> sinks(threads, 0.0);
        const double seconds = secondsOf([&] {
            std::vector<std::thread> helpers;
            // t is captured by value because the loop changes it while the helpers start. The
            // calling thread does share 0 itself, so only threads - 1 helpers are created;
            // starting and joining them is part of the time.
            for (int t = 1; t < threads; ++t)
                helpers.emplace_back([&, t] { sweep(t, threads, sinks[t]); });
            sweep(0, threads, sinks[0]);
            for (std::thread &helper : helpers)
                helper.join();
        });
        std::printf("complexProbability, vector form on %d thread(s): %.3g evaluations per second\n", threads,
                    double(count) * sweeps / seconds);
    }
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    // As the programs do.
    HeapReuse::keepFreedMemory();
    QCoreApplication application(argc, argv);
    const QString dataDirectory = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                           : QStringLiteral(GLIMMERLINE_DATA_DIR);
    QTemporaryDir workDirectory;
    if (!workDirectory.isValid())
        return 1;
    // Files the runs write under relative names land in the temporary directory and are removed
    // with it.
    QDir::setCurrent(workDirectory.path());

    // The calls below pick cases by position, 0 for the synthetic list and 3 for n2plus, so new
    // cases belong at the end.
    const QList<Case> cases = {
        {"synthetic (300-400 nm)", writeSyntheticList(workDirectory.path()), "300", "400", "14"},
        {"argon-I (340-980 nm)", dataDirectory + "/argon-I.csv", "340", "980", "39.948"},
        {"hydrogen-I (365-955 nm)", dataDirectory + "/hydrogen-I.csv", "365", "955", "1.008"},
        {"n2plus (340-480 nm)", dataDirectory + "/n2plus-first-negative.csv", "340", "480", "28"},
        {"oh-A-X (278-369 nm)", dataDirectory + "/oh-A-X.csv", "278", "369", "17"},
    };
    for (const Case &run : cases)
        timeStages(run);
    timeFourPanelRuns(cases[3], "3", "0.02", 7);
    // The same case and settings as the line before, so the two figures differ only by the model.
    timeFourPanelRuns(cases[3], "3", "0.02", 7, Simulation::Model::Exact);
    timeFourPanelRuns(cases[0], "1", "0.01", 3);
    timeReader(cases[3]);
    timeReader(cases[0]);
    timeComplexProbability();
#ifdef GLIMMERLINE_HAS_VOIGT_ROW
    timeVectorProfiles();
#endif
    return 0;
}
