// Implements the atomic, locked update of one key of a shared defaults suite.
#include "platform/system/UserDefaultsWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/system/SmallFile.h"
#include "platform/system/UserDefaults.h"

namespace lq {
namespace {

constexpr const char* FileName = "defaults.json";

DefaultsWriteResult failure(std::string message) { return {false, std::move(message)}; }

std::string systemError(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// Creates each missing directory down to `directory` with mode 0700, as the
// XDG convention asks of the base directory; existing ones are not touched.
bool makeDirectories(const std::filesystem::path& directory, std::string& message) {
  std::filesystem::path partial;
  for (const auto& element : directory) {
    partial /= element;
    if (mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
    message = systemError("cannot create directory", partial);
    return false;
  }
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    message = "not a directory: " + directory.string();
    return false;
  }
  return true;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The JSON text of the document, or nothing when a key is not valid UTF-8
// (JSON cannot hold it, and the library would throw).
std::optional<std::string> serialise(const nlohmann::json& document) {
  try {
    return document.dump(2) + "\n";
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

DefaultsWriteResult writeDefaultsBool(std::string_view suiteName, std::string_view key, bool value) {
  auto file = UserDefaults::fileForSuite(suiteName);
  if (!file) return failure("no usable location for the defaults suite (no home directory or a bad suite name)");
  auto directory = file->parent_path();

  std::string message;
  if (!makeDirectories(directory, message)) return failure(message);
  FileDescriptor directoryFd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directoryFd.get() < 0) return failure(systemError("cannot open directory", directory));
  // Two writers must not both read the old file and each drop the other's key.
  while (flock(directoryFd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return failure(systemError("cannot lock directory", directory));
  }

  nlohmann::json document = nlohmann::json::object();
  auto existing = detail::readSmallRegularFile(directoryFd.get(), FileName, UserDefaults::MaximumFileSize);
  if (existing.status == detail::SmallFileStatus::Unusable)
    return failure("cannot read " + file->string() + " (unreadable, not a regular file, or too large); left unchanged");
  if (existing.status == detail::SmallFileStatus::Read) {
    document = nlohmann::json::parse(existing.text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object())
      return failure(file->string() + " is not a JSON object; left unchanged (repair or remove it)");
  }
  document[std::string(key)] = value;
  auto text = serialise(document);
  if (!text) return failure("the key is not valid UTF-8");

  std::string temporaryTemplate = (directory / (std::string(FileName) + ".XXXXXX")).string();
  std::vector<char> temporaryPath(temporaryTemplate.begin(), temporaryTemplate.end());
  temporaryPath.push_back('\0');
  FileDescriptor temporary(mkostemp(temporaryPath.data(), O_CLOEXEC));
  if (temporary.get() < 0) return failure(systemError("cannot create a temporary file in", directory));
  bool written = fchmod(temporary.get(), 0600) == 0 && writeAll(temporary.get(), *text) && fsync(temporary.get()) == 0;
  int closeResult = close(temporary.release());
  if (!written || closeResult != 0 || rename(temporaryPath.data(), file->c_str()) != 0) {
    message = systemError("cannot write", *file);
    unlink(temporaryPath.data());
    return failure(message);
  }
  // The rename itself must reach the disk before we report success.
  if (fsync(directoryFd.get()) != 0) return failure(systemError("cannot sync directory", directory));
  return {true, {}};
}

}  // namespace lq
