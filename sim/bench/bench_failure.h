#pragma once
// Who else is told why the process-wide bench did not load, or loaded without
// its state file (the panel run time shows both); kept apart from bench.h for
// code that includes Qt.

#include <string>

namespace tk6v::sim {

// Null: nobody. A listener set hears every reason anew. It is called outside
// every lock of the bench, so it may call VISA.
using BenchFailureListener = void (*)(const std::string& reason);
void setBenchFailureListener(BenchFailureListener listener);

// Hears why the state file was not applied when the process-wide bench loaded
// (the bench runs on as its file describes it). Told once a reason, like a
// failure, and called outside every lock of the bench.
using BenchStateListener = void (*)(const std::string& warning);
void setBenchStateListener(BenchStateListener listener);

} // namespace tk6v::sim
