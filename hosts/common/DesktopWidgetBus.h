// The desktop widget on the session bus: one runs per bundle and session, it
// owns the bundle identifier as its name, and a second launch asks it to show
// itself (platform/system/ApplicationActivation.h). The terminal and script
// hosts are never reached this way: each of their runs stands alone.
#pragma once

#include <optional>

#include "hosts/common/ExtensionHost.h"
#include "platform/system/ApplicationActivation.h"

namespace lq {

// The action of ActivateAction (and of the desktop entry) that shows the
// window with a new transaction's form open, as "New Transaction…" does.
inline constexpr const char* NewTransactionAction = "new-transaction";

// The names the desktop widget started with `options` owns and answers at:
// its bundle's identifier (the widget's own unless --bundle names another).
// Nothing when the identifier is no valid bus name.
std::optional<ApplicationBusNames> desktopWidgetBusNames(const HostOptions& options);

}  // namespace lq
