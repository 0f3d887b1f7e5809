// Implements the sd-bus calls' one-time load from libsystemd.
#include "platform/system/SystemdBus.h"

#include <dlfcn.h>

namespace lq::detail {

const SystemdBus* systemdBus() {
  static const SystemdBus* const loaded = []() -> const SystemdBus* {
    // The library's soname, stable since its first release. Never closed:
    // connections live until the process ends.
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static SystemdBus calls;
    bool complete = true;
#define LQ_SD_BUS_BIND(name)                                                 \
  calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  complete = complete && calls.name != nullptr;
    LQ_SD_BUS_CALLS(LQ_SD_BUS_BIND)
#undef LQ_SD_BUS_BIND
    return complete ? &calls : nullptr;
  }();
  return loaded;
}

}  // namespace lq::detail
