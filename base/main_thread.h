#pragma once
// The one way to hand a piece of work to the main thread: any thread posts a
// closure; the frame loop runs every closure posted so far once per frame, at
// the start of the frame before any component runs (Engine::StepWith), in
// the order they were posted. A closure posted while the queue drains waits
// for the next frame, so a closure that posts again cannot stall a frame.
//
// Hand-offs that need more than "run this on the main thread soon" keep their
// own queues: HttpQueue hands over one finished request per frame, the
// passive network events are handed to the scripts in a batch by LuaScript,
// and a file fetch's end is also read by the transfer thread that starts the
// next file.
#include <cstddef>
#include <functional>

namespace cove::main_thread {

// Any thread. The queue lives until the process ends.
void Post(std::function<void()> work);
// Main thread: runs the closures posted before the call and returns how many
// ran. A closure that throws is logged and the rest still run.
size_t Drain();
// Closures waiting (any thread; for diagnostics and tests).
size_t Pending();

}  // namespace cove::main_thread
