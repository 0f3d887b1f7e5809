// Reading of small configuration files without blocking on special files.
// Internal to lq_system.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <string>

namespace lq::detail {

enum class SmallFileStatus { Read, Missing, Unusable };

struct SmallFile {
  SmallFileStatus status = SmallFileStatus::Unusable;
  std::string text;
};

// Reads `path` (relative to `directoryFd`, or AT_FDCWD) when it is a regular
// file of at most `limit` bytes. Unusable covers every other case: no
// permission, a directory, FIFO or device, a file too large, a read error.
SmallFile readSmallRegularFile(int directoryFd, const char* path, std::size_t limit);

}  // namespace lq::detail
