#pragma once
// How many VISA objects are open: managers, sessions and find lists. Lets a
// test see that an operation that failed left nothing open behind it.

#include <cstddef>

namespace tk6v::visa {

std::size_t liveObjectCount();

} // namespace tk6v::visa
