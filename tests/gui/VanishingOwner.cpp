// lq-vanishing-owner NAME: owns NAME on the session bus, says "owned", and
// dies at the first method call it receives, without an answer: an owner
// that crashes while a launch asks it to show itself.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  if (sd_bus_request_name(bus, argv[1], 0) < 0) return 1;
  auto dieOnCall = [](sd_bus_message* message, void*, sd_bus_error*) {
    if (sd_bus_message_is_method_call(message, nullptr, nullptr) > 0) _exit(9);
    return 0;
  };
  if (sd_bus_add_filter(bus, nullptr, dieOnCall, nullptr) < 0) return 1;
  std::puts("owned");
  std::fflush(stdout);
  for (;;) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return 1;
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
  }
}
