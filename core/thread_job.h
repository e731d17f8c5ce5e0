#pragma once
// One unit of work for the background worker: up to three parameters of any
// type and the callback that does the work. Jobs carry plain data taken on
// the main thread; they must not touch script state.
#include <any>
#include <functional>

namespace cove {

class ThreadJob {
public:
    using Callback = std::function<void(ThreadJob& job)>;

    ThreadJob() = default;
    explicit ThreadJob(Callback callBack, std::any p0 = {}, std::any p1 = {}, std::any p2 = {})
        : param0(std::move(p0)), param1(std::move(p1)), param2(std::move(p2)), CallBack(std::move(callBack)) {}

    std::any param0;
    std::any param1;
    std::any param2;
    // A job without a callback is dropped by the worker.
    Callback CallBack;
};

}  // namespace cove
