// A moment in time, as the date picker shows it and the store keeps it.
#pragma once

#include <chrono>

namespace lq {

using Date = std::chrono::system_clock::time_point;

inline Date currentDate() { return std::chrono::system_clock::now(); }

}  // namespace lq
