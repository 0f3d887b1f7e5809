// Whether the environment names a display for the desktop host.
#include "hosts/common/DisplayEnvironment.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace lq {

namespace {

bool variableSet(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, so DISPLAY="" alone starts no child.
  return value != nullptr && *value != '\0';
}

}  // namespace

bool environmentNamesDisplay() {
  return variableSet("DISPLAY") || variableSet("WAYLAND_DISPLAY") || variableSet("QT_QPA_PLATFORM");
}

bool displayProbeSucceeds(void (*probe)(const void* context), const void* context) {
  if (!environmentNamesDisplay()) return false;
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    probe(context);
    // A probe that returns counts as success. _exit skips the exit handlers and buffered output
    // copied from the parent, which exit would run or flush twice.
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  // A child ended by a signal fails the first test, whatever its status bits hold.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace lq
