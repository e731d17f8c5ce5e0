#pragma once
// A single long-lived background thread that runs queued jobs one at a time,
// strictly in queue order, starting each job at the earliest one pause
// (50 ms) after the previous one ended. A job that fails has its error
// printed and the worker goes on. Destroying the worker lets the running job
// finish and drops the jobs that have not started.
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
    // when the thread is running.
    void Start();
    // Queues a job; callable from any thread.
    void AddJob(ThreadJob job);

    bool IsRunning() const;
    size_t PendingJobs() const;

private:
    void Loop();
    static void RunJob(ThreadJob& job);

    const std::chrono::milliseconds m_Pause;
    mutable std::mutex m_QueueLock;
    std::condition_variable m_Wake;
    std::deque<ThreadJob> m_Queue;
    bool m_IsRunning = false;
    std::thread m_Thread;
};

}  // namespace cove
