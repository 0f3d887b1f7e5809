// lq-store listen: the main application's ear for the widget's notices.
#pragma once

#include <chrono>
#include <optional>

#include "tools/lq-store/Output.h"

namespace lq::tool {

struct ListenOptions {
  std::optional<std::size_t> count;                  // stop after this many notices
  std::optional<std::chrono::milliseconds> timeout;  // stop after this long
  bool asMainApp = false;                            // own MainAppBundleIdentifier meanwhile
};

// Prints one line per notification as it arrives, "<name>\t<object>" (both
// through printable()), flushed at once. Once the subscription is confirmed
// (and, with asMainApp, the name owned) it writes "lq-store: listening" to
// standard error, so a script knows that anything posted from then on is
// heard. Ends successfully after `count` notices, at the timeout when no
// count was asked for, or on SIGINT/SIGTERM; fails when the count was not
// reached in time, when there is no session bus, when the bus connection is
// lost, or when another process owns the main application's name.
Outcome listen(const ListenOptions& options);

}  // namespace lq::tool
