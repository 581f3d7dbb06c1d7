#pragma once
// The commands of tk6v-bench, apart from main so that their parsing reads as one
// table. Exit codes: 0 done, 1 the bench or its state could not be used, 2 bad
// arguments.

#include <ostream>
#include <string>
#include <vector>

namespace tk6v::benchtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tk6v::benchtool
