// Implements the bounded, non-blocking read of a small regular file.
#include "platform/system/SmallFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lq::detail {

SmallFile readSmallRegularFile(int directoryFd, const char* path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO put in the file's place must not wait for a writer.
  int fd = openat(directoryFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {errno == ENOENT ? SmallFileStatus::Missing : SmallFileStatus::Unusable, {}};

  SmallFile result;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > limit) {
    close(fd);
    return result;
  }
  // The file may grow between fstat and read, so read one byte past its size,
  // and on up to one byte past the limit, to notice. Sized from fstat, not the
  // limit: clearing 64 KiB for a file of a few bytes dominated every read.
  std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t used = 0;
  while (used <= limit) {
    if (used == text.size()) text.resize(std::min(limit + 1, text.size() * 2));
    ssize_t n = read(fd, text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return result;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  // A file rewritten in place while it was read may give the old start and the
  // new rest, which can even parse; such a read counts as unusable. (The
  // change time is not compared: replacing the file by a rename, the way that
  // is safe, changes it on the old file too.)
  struct stat after {};
  const bool changed = fstat(fd, &after) != 0 || after.st_size != info.st_size ||
                       after.st_mtim.tv_sec != info.st_mtim.tv_sec || after.st_mtim.tv_nsec != info.st_mtim.tv_nsec ||
                       used != static_cast<std::size_t>(info.st_size);
  close(fd);
  if (used > limit || changed) return result;
  text.resize(used);
  return {SmallFileStatus::Read, std::move(text)};
}

}  // namespace lq::detail
