/*
 * Hands a whole spectrum set to a worker thread and reports how the run ended. start() clears the
 * last result and gives the worker its own copy of the runner and the problem; the worker leaves
 * an outcome or a failure text, and collect() emits finished or failed from it.
 */
#include "BatchJob.h"

#include <QElapsedTimer>

namespace {

// Progress is posted at most this often: a batch of 10^5 quick fits must
// not flood the event loop.
constexpr qint64 progressIntervalMs = 100;

} // namespace

BatchJob::BatchJob(QObject *parent) : QObject(parent) {}

bool BatchJob::start(Fit::Problem problem, std::shared_ptr<const MeasuredSpectrum::SpectrumSet> set)
{
    if (worker.isRunning())
        return false;
    outcome.reset();
    failureText.clear();
    const std::atomic<bool> *cancel = worker.cancelFlag();
    return worker.start(
        this,
        [this, cancel, run = runBatch, problem = std::move(problem), set] {
            BatchFit::Input input;
            input.problem = problem;
            // Items hold a plain pointer to the set; the shared pointer captured by the lambda
            // keeps it alive for the run.
            for (std::size_t i = 0; i < set->spectra.size(); ++i)
                input.items.push_back({set.get(), i, set->fileName, QString()});
            input.cancel = cancel;
            const int total = int(input.items.size());
            int done = 0;
            QElapsedTimer sincePost;
            sincePost.start();
            // Called one item at a time (BatchFit holds a lock around it).
            input.onItemDone = [&](std::size_t, const Fit::Result *) {
                ++done;
                // The first and last items skip the wait; at 1 ms a fit, 1000 fits post about a
                // dozen times.
                if (done > 1 && done < total && sincePost.elapsed() < progressIntervalMs)
                    return;
                sincePost.restart();
                QMetaObject::invokeMethod(this, [this, done, total] { emit progressed(done, total); },
                                          Qt::QueuedConnection);
            };
            try {
                outcome = run(input);
            } catch (const std::exception &error) {
                failureText = QString::fromUtf8(error.what());
            }
        },
        [this] { collect(); });
}

void BatchJob::cancel()
{
    worker.cancel();
}

void BatchJob::collect()
{
    // Receivers get a reference to outcome, which the next start() clears, so they must copy what
    // they keep.
    if (outcome)
        emit finished(*outcome);
    else
        emit failed(failureText.isEmpty() ? QStringLiteral("The batch ended without a result.") : failureText);
}
