/*
 * Starts the logger and then the worker, and takes both down in reverse order through End, which
 * the destructor calls as well.
 */
#include "core/runtime_session.h"

#include "core/log_man.h"
#include "core/thread_worker.h"

namespace cove {

namespace {
std::function<void()>& QuitWait() {
    static std::function<void()> wait;
    return wait;
}
}  // namespace

void RuntimeSession::SetQuitWait(std::function<void()> wait) {
    QuitWait() = std::move(wait);
}

RuntimeSession::RuntimeSession(const std::string& persistentDataPath) {
    LogMan::Init(persistentDataPath);
    // A worker drained by an earlier session in this process is replaced.
    if (!ThreadWorker::Instance().IsAcceptingJobs()) ThreadWorker::DestroyInstance();
    ThreadWorker::Instance().Init();
}

RuntimeSession::~RuntimeSession() {
    End();
}

void RuntimeSession::End() {
    if (ended_) return;
    // Set before the teardown, so an End called from within the quit wait returns at once.
    ended_ = true;
    ThreadWorker::DrainInstance();
    if (QuitWait()) QuitWait()();
    LogMan::Release();
}

}  // namespace cove
