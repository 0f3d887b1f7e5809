// A child process for the process tests: started with its own arguments and
// additions to the environment, its standard output (and optionally its input
// and error) on pipes, read line by line with a timeout.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lq::test {

// What a child's standard input or error is connected to.
enum class ChildStream { Inherit, Pipe, Null };

struct ChildOptions {
  // "NAME=value" entries added to (or replacing those of) this process's environment.
  std::vector<std::string> environment;
  ChildStream input = ChildStream::Inherit;
  ChildStream error = ChildStream::Inherit;
};

// Standard output is always a pipe. The program is found on PATH unless it is
// named with a slash. The destructor kills and reaps the child.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& arguments, const ChildOptions& options = {}) {
    if (arguments.empty()) return;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    bool piped = pipe2(out, O_CLOEXEC) == 0;
    if (piped && options.input == ChildStream::Pipe) piped = pipe2(in, O_CLOEXEC) == 0;
    if (piped && options.error == ChildStream::Pipe) piped = pipe2(err, O_CLOEXEC) == 0;
    if (!piped) {
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        if (fd >= 0) close(fd);
      return;
    }
    // Everything the child needs is made before fork: the parent may have threads.
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      bool replaced = false;
      for (const auto& assignment : options.environment)
        replaced = replaced || entry.substr(0, entry.find('=') + 1) == assignment.substr(0, assignment.find('=') + 1);
      if (!replaced) variables.push_back(entry);
    }
    variables.insert(variables.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp, argv;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int nullInput = options.input == ChildStream::Null ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    int nullError = options.error == ChildStream::Null ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;

    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      if (in[0] >= 0) dup2(in[0], STDIN_FILENO);
      if (nullInput >= 0) dup2(nullInput, STDIN_FILENO);
      if (err[1] >= 0) dup2(err[1], STDERR_FILENO);
      if (nullError >= 0) dup2(nullError, STDERR_FILENO);
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    for (int fd : {nullInput, nullError, in[0], out[1], err[1]})
      if (fd >= 0) close(fd);
    input_ = in[1];
    output_.fd = out[0];
    errors_.fd = err[0];
  }
  ~ChildProcess() {
    kill(SIGKILL);
    closeInput();
    for (int fd : {output_.fd, errors_.fd})
      if (fd >= 0) close(fd);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The child's id until it has been reaped (by wait or kill), then -1.
  pid_t pid() const { return pid_; }

  // --- Input (ChildStream::Pipe only) ---
  bool write(const std::string& text) {
    if (input_ < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool writeLine(const std::string& line) { return write(line + "\n"); }
  // The child then reads end of input.
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // --- Output ---
  // The next line of standard output (or error), without its newline; nothing
  // at end of output or after `timeout`.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout) { return readLine(output_, timeout); }
  std::optional<std::string> readErrorLine(std::chrono::milliseconds timeout) { return readLine(errors_, timeout); }

  // --- Ending ---
  // Sends a signal and returns at once; wait() collects the end.
  void signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // Waits up to `timeout` for the child to end: its exit code, or 128 + the
  // signal that ended it; nothing (the child is then killed) when it did not
  // end in time.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    std::optional<int> status = waitForExit(timeout);
    if (!status) kill(SIGKILL);
    return status;
  }
  // As wait, but a child that has not ended in time is left running.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      usleep(2000);
    }
    return std::nullopt;
  }
  // Sends a signal and reaps the child: once this returns, its sockets are closed.
  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  struct Stream {
    int fd = -1;
    std::string buffer;
  };
  static std::optional<std::string> readLine(Stream& stream, std::chrono::milliseconds timeout) {
    if (stream.fd < 0) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto end = stream.buffer.find('\n'); end != std::string::npos) {
        std::string line = stream.buffer.substr(0, end);
        stream.buffer.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{stream.fd, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(stream.fd, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      stream.buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int input_ = -1;
  Stream output_;
  Stream errors_;
};

}  // namespace lq::test
