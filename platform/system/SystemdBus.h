// The sd-bus calls this layer makes, taken from libsystemd when the first
// connection is opened rather than when the program starts: loading it and the
// five libraries it needs costs a one-line entry about 0.4 ms before main, and
// the connection is made on a queue of its own while the form is read
// (docs/performance.md). Only the declarations of <systemd/sd-bus.h> are used.
#pragma once

#include <systemd/sd-bus.h>

namespace lq::detail {

// clang-format off
#define LQ_SD_BUS_CALLS(X) \
  X(sd_bus_call) \
  X(sd_bus_close_unref) \
  X(sd_bus_error_free) \
  X(sd_bus_error_has_name) \
  X(sd_bus_get_events) \
  X(sd_bus_get_fd) \
  X(sd_bus_get_n_queued_write) \
  X(sd_bus_get_timeout) \
  X(sd_bus_is_open) \
  X(sd_bus_is_ready) \
  X(sd_bus_match_signal_async) \
  X(sd_bus_message_append) \
  X(sd_bus_message_close_container) \
  X(sd_bus_message_enter_container) \
  X(sd_bus_message_get_sender) \
  X(sd_bus_message_has_signature) \
  X(sd_bus_message_is_method_error) \
  X(sd_bus_message_new_method_call) \
  X(sd_bus_message_new_signal) \
  X(sd_bus_message_open_container) \
  X(sd_bus_message_read) \
  X(sd_bus_message_set_auto_start) \
  X(sd_bus_message_unref) \
  X(sd_bus_open_user) \
  X(sd_bus_process) \
  X(sd_bus_send) \
  X(sd_bus_service_name_is_valid) \
  X(sd_bus_slot_unref) \
  X(sd_bus_wait)
// clang-format on

// One pointer per call, named as the call.
struct SystemdBus {
#define LQ_SD_BUS_POINTER(name) decltype(&::name) name = nullptr;
  LQ_SD_BUS_CALLS(LQ_SD_BUS_POINTER)
#undef LQ_SD_BUS_POINTER
};

// The calls, loaded once; nothing when libsystemd or one of its calls is
// missing, and then there is no bus: BusConnection::open fails as on a machine
// without a session bus.
const SystemdBus* systemdBus();

// The calls, for code that holds a connection or a message (so they loaded).
inline const SystemdBus& sd() { return *systemdBus(); }

}  // namespace lq::detail
