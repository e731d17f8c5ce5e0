#include "core/runtime_session.h"

#include "core/log_man.h"
#include "core/thread_worker.h"

namespace cove {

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
    ended_ = true;
    ThreadWorker::DrainInstance();
    LogMan::Release();
}

}  // namespace cove
