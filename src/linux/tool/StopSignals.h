#pragma once
#include <functional>
#include <memory>

namespace varnok::tool {

// Until the returned object is released, SIGINT and SIGTERM no longer end
// the program: they are taken by a thread of their own, which calls onStop
// (every time one comes). The signals are blocked in the calling thread and
// so in every thread it starts meanwhile; afterwards the mask is as before.
// Call from the main thread before other threads are started.
std::shared_ptr<void> CatchStopSignals(std::function<void()> onStop);

}  // namespace varnok::tool
