// Reaching a desktop application that runs already, over the session bus: it
// owns its bundle identifier as a well-known name and answers
// org.freedesktop.Application at the path derived from that name. A second
// launch asks it to show itself instead of starting a second copy.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

struct ApplicationBusNames {
  std::string busName;     // the bundle identifier: "org.example.LQTodayMac.todayWidget"
  std::string objectPath;  // "/org/example/LQTodayMac/todayWidget"
  static constexpr const char* Interface = "org.freedesktop.Application";

  // The path is the name with "." turned into "/" and "-" into "_", after a
  // leading "/". Nothing when `bundleIdentifier` is no valid well-known bus name.
  static std::optional<ApplicationBusNames> forBundle(std::string_view bundleIdentifier);
};

struct ActivationOutcome {
  enum class Kind {
    Activated,   // the running application answered the call
    NotRunning,  // no session bus, nobody owns the name, or its owner went away without answering
    Failed,      // the owner refused (an error reply) or gave no answer in time
  };
  Kind kind = Kind::NotRunning;
  std::string message;  // for Failed: the error's name and text, or that no answer came
};

inline constexpr std::chrono::milliseconds ActivationBudget{5000};

// Asks the owner of `names.busName` to show itself: Activate, or with an
// `action` ActivateAction(action, [], platform data). The platform data
// carries this process's XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID, which
// let the window take the focus. The call never starts a service of the bus:
// with no owner the caller starts the application itself, in its own
// environment. When the owner goes away without answering and another
// connection has taken the name meanwhile, that one is asked. Everything is
// bounded by `budget` together.
ActivationOutcome activateRunningApplication(const ApplicationBusNames& names, std::string_view action = {},
                                             std::chrono::milliseconds budget = ActivationBudget);

}  // namespace lq
