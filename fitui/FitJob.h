#pragma once

#include "Fit.h"
#include "WorkerThread.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Runs one fit at a time on a thread of its own and reports back on the
// thread that owns the job. Destroying the job cancels a running fit and
// waits for it, so nothing outlives the objects it reports to.
class FitJob : public QObject
{
    Q_OBJECT

public:
    explicit FitJob(QObject *parent = nullptr);

    // The fit itself; tests wrap it to hold a fit at a known point.
    using Runner = std::function<Fit::Result(const Fit::Problem &, const std::function<void(const Fit::Progress &)> &,
                                             const std::atomic<bool> *)>;
    Runner runFit = [](const Fit::Problem &problem, const std::function<void(const Fit::Progress &)> &onProgress,
                       const std::atomic<bool> *cancel) { return Fit::run(problem, onProgress, cancel); };

    bool isRunning() const { return worker.isRunning(); }
    // Returns false, and starts nothing, while a fit is running.
    bool start(Fit::Problem problem);
    void cancel();

signals:
    void progressed(const Fit::Progress &progress);
    void finished(const Fit::Result &result);
    void failed(const QString &message);

private:
    void collect();

    // Written by the worker before it ends, read after it has ended.
    std::optional<Fit::Result> outcome;
    QString failure;
    WorkerThread worker; // last: joined before the members it writes go
};
