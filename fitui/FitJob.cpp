#include "FitJob.h"

#include <QThread>

FitJob::FitJob(QObject *parent) : QObject(parent) {}

FitJob::~FitJob()
{
    if (!worker)
        return;
    cancel();
    worker->wait();
}

bool FitJob::start(Fit::Problem problem)
{
    if (worker)
        return false;
    cancelRequested = false;
    outcome.reset();
    failure.clear();

    // The job outlives the worker (the destructor waits), so the worker may
    // post to it and use its cancel flag.
    worker.reset(QThread::create([this, run = runFit, problem = std::move(problem)] {
        const auto report = [this](const Fit::Progress &progress) {
            QMetaObject::invokeMethod(this, [this, progress] { emit progressed(progress); },
                                      Qt::QueuedConnection);
        };
        try {
            outcome = run(problem, report, &cancelRequested);
        } catch (const std::exception &error) {
            failure = QString::fromStdString(error.what());
        }
    }));
    connect(worker.get(), &QThread::finished, this, &FitJob::collect, Qt::QueuedConnection);
    worker->start();
    return true;
}

void FitJob::cancel()
{
    cancelRequested = true;
}

void FitJob::collect()
{
    if (!worker)
        return;
    worker->wait();
    worker.reset();
    if (outcome)
        emit finished(*outcome);
    else
        emit failed(failure.isEmpty() ? QStringLiteral("The fit ended without a result.") : failure);
}
