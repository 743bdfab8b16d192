#pragma once

#include "BatchFit.h"
#include "WorkerThread.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Runs a batch fit on a thread of its own and reports back on the thread
// that owns the job. Destroying the job cancels a running batch and waits
// for it, so nothing outlives the objects it reports to.
class BatchJob : public QObject
{
    Q_OBJECT

public:
    explicit BatchJob(QObject *parent = nullptr);

    // The batch itself; tests wrap it to hold a run at a known point.
    using Runner = std::function<BatchFit::Output(const BatchFit::Input &)>;
    Runner runBatch = [](const BatchFit::Input &input) { return BatchFit::run(input); };

    bool isRunning() const { return worker.isRunning(); }
    // Every spectrum of the set with the problem. Returns false, and starts
    // nothing, while a batch is running.
    bool start(Fit::Problem problem, std::shared_ptr<const MeasuredSpectrum::SpectrumSet> set);
    void cancel();

signals:
    void progressed(int done, int total);
    void finished(const BatchFit::Output &output);
    void failed(const QString &message);

private:
    void collect();

    // Written by the worker before it ends, read after it has ended.
    std::optional<BatchFit::Output> outcome;
    QString failureText;
    WorkerThread worker; // last: joined before the members it writes go
};
