#include "core/thread_worker.h"

#include <openssl/crypto.h>

#include "base/console.h"
#include "core/log_man.h"

namespace cove {

namespace {
std::unique_ptr<ThreadWorker> g_instance;
}

ThreadWorker& ThreadWorker::Instance() {
    if (!g_instance) g_instance = std::make_unique<ThreadWorker>();
    return *g_instance;
}

void ThreadWorker::DestroyInstance() { g_instance.reset(); }

void ThreadWorker::DrainInstance() {
    if (g_instance) g_instance->Drain();
}

ThreadWorker::ThreadWorker(std::chrono::milliseconds pause) : pause_(pause) {}

ThreadWorker::~ThreadWorker() {
    {
        std::lock_guard lock(queueLock_);
        m_IsRunning = false;
        stopped_ = true;
        m_Queue.clear();
    }
    wake_.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

void ThreadWorker::Init() {
    LogMan::Info("****** ThreadWorker");
    Start();
}

void ThreadWorker::Start() {
    {
        std::lock_guard lock(queueLock_);
        if (m_IsRunning || stopped_) return;
        m_IsRunning = true;
    }
    if (m_Thread.joinable()) m_Thread.join();
    m_Thread = std::thread(&ThreadWorker::Loop, this);
}

bool ThreadWorker::AddJob(ThreadJob job) {
    {
        std::lock_guard lock(queueLock_);
        if (!stopped_) {
            m_Queue.push_back(std::move(job));
            wake_.notify_all();
            return true;
        }
    }
    Console::Error("###### ThreadWorker has stopped: job refused");
    return false;
}

void ThreadWorker::Drain() {
    Start();
    {
        std::lock_guard lock(queueLock_);
        draining_ = true;
        stopped_ = true;
    }
    wake_.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
    std::lock_guard lock(queueLock_);
    m_IsRunning = false;
}

bool ThreadWorker::IsRunning() const {
    std::lock_guard lock(queueLock_);
    return m_IsRunning;
}

bool ThreadWorker::IsAcceptingJobs() const {
    std::lock_guard lock(queueLock_);
    return !stopped_;
}

size_t ThreadWorker::PendingJobs() const {
    std::lock_guard lock(queueLock_);
    return m_Queue.size();
}

void ThreadWorker::Loop() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(queueLock_);
    Clock::time_point nextStart = Clock::now();
    while (m_IsRunning) {
        if (m_Queue.empty()) {
            if (draining_) break;
            wake_.wait(lock, [this] { return !m_IsRunning || draining_ || !m_Queue.empty(); });
            continue;
        }
        if (!draining_ && Clock::now() < nextStart) {
            wake_.wait_until(lock, nextStart, [this] { return !m_IsRunning || draining_; });
            continue;
        }
        ThreadJob job = std::move(m_Queue.front());
        m_Queue.pop_front();
        lock.unlock();
        RunJob(job);
        job = ThreadJob();  // its captures are released outside the lock
        // Jobs encrypt through OpenSSL, which keeps per-thread state; dropped
        // after each job since the worker may be joined after OpenSSL's exit
        // clean-up.
        OPENSSL_thread_stop();
        nextStart = Clock::now() + pause_;
        lock.lock();
    }
}

void ThreadWorker::RunJob(ThreadJob& job) {
    if (!job.CallBack) return;
    try {
        job.CallBack(job);
    } catch (const std::exception& e) {
        Console::Error(std::string("###### ThreadWorker job failed: ") + e.what());
    } catch (...) {
        Console::Error("###### ThreadWorker job failed: unknown error");
    }
}

}  // namespace cove
