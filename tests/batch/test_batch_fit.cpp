#include "BatchFit.h"
#include "MeasuredSpectrum.h"
#include "SpectrumSet.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

// The batch fit as the program and the runner call it, on the shipped
// example spectrum: Ar I at 8000 K with a baseline of 100 counts.
namespace {

QString example(const char *name)
{
    return QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/") + QLatin1String(name);
}

Fit::Problem exampleProblem()
{
    Fit::Problem problem;
    problem.lineListFile = example("argon-I.csv");
    problem.dopplerMass = 40;
    problem.parameters = Fit::defaultParameters(5000, 0.1, 0.01, 1, 300);
    return problem;
}

// The example as a set of `count` identical spectra.
MeasuredSpectrum::SpectrumSet exampleSet(int count)
{
    const MeasuredSpectrum::Spectrum one = MeasuredSpectrum::read(example("argon-I-measured.csv"));
    MeasuredSpectrum::SpectrumSet set;
    set.fileName = one.fileName;
    set.x = one.x;
    for (int k = 0; k < count; ++k) {
        MeasuredSpectrum::LabelledSpectrum spectrum;
        spectrum.label = QString::number(k + 2);
        spectrum.y = one.y;
        set.spectra.push_back(spectrum);
    }
    return set;
}

} // namespace

class BatchFitTest : public QObject
{
    Q_OBJECT

private slots:
    // A cancel reaches the fits in hand: two fits with 5000 line-data refits
    // each (a minute of work) stop, and neither leaves a row.
    void cancelStopsTheFitsInHand()
    {
        const MeasuredSpectrum::SpectrumSet set = exampleSet(2);
        BatchFit::Input input;
        input.problem = exampleProblem();
        input.problem.lineDataRuns = 5000;
        input.items = {{&set, 0, set.fileName, QString()}, {&set, 1, set.fileName, QString()}};
        input.threads = 2;
        std::atomic<bool> cancel{false};
        input.cancel = &cancel;
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            cancel = true;
        });
        const BatchFit::Output output = BatchFit::run(input);
        canceller.join();
        QVERIFY(output.cancelled);
        QCOMPARE(output.rows.size(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(BatchFitTest)
#include "test_batch_fit.moc"
