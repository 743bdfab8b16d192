/*
 * Hands one fit at a time to the worker and turns its end into one signal. The worker fills
 * outcome or failure, and collect then emits finished or failed from what it finds there.
 */
#include "FitJob.h"

FitJob::FitJob(QObject *parent) : QObject(parent) {}

bool FitJob::start(Fit::Problem problem)
{
    if (worker.isRunning())
        return false;
    outcome.reset();
    failure.clear();
    const std::atomic<bool> *cancel = worker.cancelFlag();
    return worker.start(
        this,
        [this, cancel, run = runFit, problem = std::move(problem)] {
            const auto report = [this](const Fit::Progress &progress) {
                // Queued because this runs on the worker: the job's own thread emits the signal
                // later, from a copy of progress.
                QMetaObject::invokeMethod(this, [this, progress] { emit progressed(progress); },
                                          Qt::QueuedConnection);
            };
            try {
                outcome = run(problem, report, cancel);
            } catch (const std::exception &error) {
                failure = QString::fromStdString(error.what());
            }
        },
        [this] { collect(); });
}

void FitJob::cancel()
{
    worker.cancel();
}

void FitJob::collect()
{
    if (outcome)
        emit finished(*outcome);
    else
        emit failed(failure.isEmpty() ? QStringLiteral("The fit ended without a result.") : failure);
}
