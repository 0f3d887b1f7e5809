// Implements random hexadecimal names.
#include "platform/base/RandomText.h"

#include <sys/random.h>

#include <random>
#include <vector>

namespace lq {

// Fills a buffer from the kernel, or from the library's device when that falls short, then spells
// it out in hexadecimal; zero bytes give an empty string.
std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> drawn(bytes);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::getrandom(drawn.data() + done, bytes - done, 0);
    if (n <= 0) break;
    // A call may deliver fewer bytes than asked, so the next continues after them.
    done += static_cast<std::size_t>(n);
  }
  // A kernel without getrandom: the library's device, as before.
  if (done < bytes) {
    std::random_device device;
    for (auto& byte : drawn) byte = static_cast<unsigned char>(device());
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes);
  for (unsigned char byte : drawn) {
    // High half first: 0xa7 gives "a", then "7".
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

}  // namespace lq
