// Whether the environment names a display for the desktop host.
#include "hosts/common/DisplayEnvironment.h"

#include <cstdlib>

namespace lq {

namespace {

bool variableSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool environmentNamesDisplay() {
  return variableSet("DISPLAY") || variableSet("WAYLAND_DISPLAY") || variableSet("QT_QPA_PLATFORM");
}

}  // namespace lq
