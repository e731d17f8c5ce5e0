#pragma once
// A single long-lived background thread that runs queued jobs one at a time,
// strictly in queue order, starting each job at the earliest one pause
// (50 ms) after the previous one ended. A job that fails has its error
// printed and the worker goes on. Destroying the worker lets the running job
// finish and drops the jobs that have not started (a kill); Drain, at an
// orderly quit, runs them first. A worker that has been drained or is being
// destroyed refuses new jobs with a console error, so that no job waits
// for a thread that will never run it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/thread_job.h"

namespace cove {

class ThreadWorker {
public:
    static constexpr std::chrono::milliseconds kJobPause{50};

    // The process-wide worker, created on first access (main thread).
    static ThreadWorker& Instance();
    // Destroys the process-wide worker, as at the end of the process.
    static void DestroyInstance();

    // `pause` between jobs; tests may shorten it.
    explicit ThreadWorker(std::chrono::milliseconds pause = kJobPause);
    // Stops the loop and waits for the running job; never call from a job.
    ~ThreadWorker();
    ThreadWorker(const ThreadWorker&) = delete;
    ThreadWorker& operator=(const ThreadWorker&) = delete;

    // Logs "****** ThreadWorker" and starts the thread. The game shell calls
    // it during start-up; nothing else needs to start the worker.
    void Init();
    // Starts the thread; jobs queued before it wait for it. Does nothing
    // when the thread is running or the worker has been drained.
    void Start();
    // Queues a job; callable from any thread. False (and a console error)
    // when the worker has stopped for good: the job will never run.
    bool AddJob(ThreadJob job);
    // The orderly end: runs every queued job without the pauses (starting the
    // thread if needed), then stops the thread; later jobs are refused.
    // Never call from a job.
    void Drain();
    // Drains the process-wide worker when there is one (hosts, at quit).
    static void DrainInstance();

    bool IsRunning() const;
    // False once drained or being destroyed: AddJob refuses.
    bool IsAcceptingJobs() const;
    size_t PendingJobs() const;

private:
    void Loop();
    static void RunJob(ThreadJob& job);

    const std::chrono::milliseconds pause_;
    mutable std::mutex queueLock_;
    std::condition_variable wake_;
    std::deque<ThreadJob> m_Queue;
    bool m_IsRunning = false;
    bool draining_ = false;  // no pauses, stop once the queue is empty
    bool stopped_ = false;   // drained or being destroyed: jobs are refused
    std::thread m_Thread;
};

}  // namespace cove
