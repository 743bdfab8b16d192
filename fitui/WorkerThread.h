#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// One piece of work at a time on a thread of its own, with a cancel flag
// the work watches. The owner hears of its end on the owner's own thread,
// after the thread has been joined. Destroying it cancels and waits, so the
// work never outlives what it writes to: declare it after those members.
class WorkerThread
{
public:
    ~WorkerThread() { stop(); }

    bool isRunning() const { return thread != nullptr; }
    // Returns false, and starts nothing, while work is running.
    bool start(QObject *owner, std::function<void()> work, std::function<void()> onEnded)
    {
        if (thread)
            return false;
        cancelRequested = false;
        thread.reset(QThread::create(std::move(work)));
        QObject::connect(thread.get(), &QThread::finished, owner, [this, onEnded = std::move(onEnded)] {
            if (!thread)
                return;
            thread->wait();
            thread.reset();
            onEnded();
        }, Qt::QueuedConnection);
        thread->start();
        return true;
    }
    void cancel() { cancelRequested = true; }
    const std::atomic<bool> *cancelFlag() const { return &cancelRequested; }

private:
    void stop()
    {
        if (!thread)
            return;
        cancel();
        thread->wait();
    }

    std::atomic<bool> cancelRequested{false};
    std::unique_ptr<QThread> thread;
};
