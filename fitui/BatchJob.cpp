#include "BatchJob.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

// Progress is posted at most this often: a batch of 10^5 quick fits must
// not flood the event loop.
constexpr qint64 progressIntervalMs = 100;

} // namespace

BatchJob::BatchJob(QObject *parent) : QObject(parent) {}

BatchJob::~BatchJob()
{
    if (!worker)
        return;
    cancel();
    worker->wait();
}

bool BatchJob::start(Fit::Problem problem, std::shared_ptr<const MeasuredSpectrum::SpectrumSet> set)
{
    if (worker)
        return false;
    cancelRequested = false;
    outcome.reset();
    failureText.clear();

    // The job outlives the worker (the destructor waits), so the worker may
    // post to it and use its cancel flag.
    worker.reset(QThread::create([this, run = runBatch, problem = std::move(problem), set] {
        BatchFit::Input input;
        input.problem = problem;
        for (std::size_t i = 0; i < set->spectra.size(); ++i)
            input.items.push_back({set.get(), i, set->fileName, QString()});
        input.cancel = &cancelRequested;
        const int total = int(input.items.size());
        int done = 0;
        QElapsedTimer sincePost;
        sincePost.start();
        // Called one item at a time (BatchFit holds a lock around it).
        input.onItemDone = [&](std::size_t, const Fit::Result *) {
            ++done;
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
    }));
    connect(worker.get(), &QThread::finished, this, &BatchJob::collect, Qt::QueuedConnection);
    worker->start();
    return true;
}

void BatchJob::cancel()
{
    cancelRequested = true;
}

void BatchJob::collect()
{
    if (!worker)
        return;
    worker->wait();
    worker.reset();
    if (outcome)
        emit finished(*outcome);
    else
        emit failed(failureText.isEmpty() ? QStringLiteral("The batch ended without a result.") : failureText);
}
