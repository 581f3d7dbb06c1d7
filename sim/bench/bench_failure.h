#pragma once
// Who else is told why the process-wide bench did not load (the panel run time
// shows it); kept apart from bench.h for code that includes Qt.

#include <string>

namespace tk6v::sim {

// Null: nobody. A listener set hears every reason anew. It is called outside
// every lock of the bench, so it may call VISA.
using BenchFailureListener = void (*)(const std::string& reason);
void setBenchFailureListener(BenchFailureListener listener);

} // namespace tk6v::sim
