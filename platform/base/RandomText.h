// Random names for files that must not collide, from the kernel's generator.
#pragma once

#include <cstddef>
#include <string>

namespace lq {

// `bytes` random bytes as lower-case hexadecimal (twice as many characters).
// From getrandom(2): std::random_device asks the processor for seeds, which
// takes tens of microseconds a draw on a virtual machine, several times in
// every save of a one-line entry.
std::string randomHex(std::size_t bytes);

}  // namespace lq
