// One kept-entry file of the outbox (widget/store/Outbox.h) as this process owns it:
// an open descriptor holding an exclusive flock on the file. The lock, not a
// name, says whose the entry is; it goes with the process, however it ends.
#pragma once

#include <filesystem>
#include <utility>

namespace lq::Outbox {

class KeptFile {
 public:
  KeptFile() = default;
  KeptFile(std::filesystem::path path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}
  // Lets the file go (the lock with it); the file stays for a later owner.
  ~KeptFile() { release(); }
  KeptFile(KeptFile&& other) noexcept
      : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}
  KeptFile& operator=(KeptFile&& other) noexcept {
    if (this != &other) {
      release();
      path_ = std::move(other.path_);
      descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
  }
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return descriptor_ >= 0; }
  void release();
  // Makes the entry durable: its bytes synced, and its name in its synced
  // folder. False when it is not held or the disk refused.
  bool makeDurable() const;

 private:
  std::filesystem::path path_;
  int descriptor_ = -1;
};

}  // namespace lq::Outbox
