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

ThreadWorker::ThreadWorker(std::chrono::milliseconds pause) : m_Pause(pause) {}

ThreadWorker::~ThreadWorker() {
    {
        std::lock_guard lock(m_QueueLock);
        m_IsRunning = false;
        m_Stopped = true;
        m_Queue.clear();
    }
    m_Wake.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

void ThreadWorker::Init() {
    LogMan::Info("****** ThreadWorker");
    Start();
}

void ThreadWorker::Start() {
    {
        std::lock_guard lock(m_QueueLock);
        if (m_IsRunning || m_Stopped) return;
        m_IsRunning = true;
    }
    if (m_Thread.joinable()) m_Thread.join();
    m_Thread = std::thread(&ThreadWorker::Loop, this);
}

bool ThreadWorker::AddJob(ThreadJob job) {
    {
        std::lock_guard lock(m_QueueLock);
        if (!m_Stopped) {
            m_Queue.push_back(std::move(job));
            m_Wake.notify_all();
            return true;
        }
    }
    Console::Error("###### ThreadWorker has stopped: job refused");
    return false;
}

void ThreadWorker::Drain() {
    Start();
    {
        std::lock_guard lock(m_QueueLock);
        m_Draining = true;
        m_Stopped = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
    std::lock_guard lock(m_QueueLock);
    m_IsRunning = false;
}

bool ThreadWorker::IsRunning() const {
    std::lock_guard lock(m_QueueLock);
    return m_IsRunning;
}

bool ThreadWorker::IsAcceptingJobs() const {
    std::lock_guard lock(m_QueueLock);
    return !m_Stopped;
}

size_t ThreadWorker::PendingJobs() const {
    std::lock_guard lock(m_QueueLock);
    return m_Queue.size();
}

void ThreadWorker::Loop() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_QueueLock);
    Clock::time_point nextStart = Clock::now();
    while (m_IsRunning) {
        if (m_Queue.empty()) {
            if (m_Draining) break;
            m_Wake.wait(lock, [this] { return !m_IsRunning || m_Draining || !m_Queue.empty(); });
            continue;
        }
        if (!m_Draining && Clock::now() < nextStart) {
            m_Wake.wait_until(lock, nextStart, [this] { return !m_IsRunning || m_Draining; });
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
        nextStart = Clock::now() + m_Pause;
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
