// The desktop widget's names on the session bus.
#include "hosts/common/DesktopWidgetBus.h"

#include "lq/Identifiers.h"

namespace lq {

std::optional<ApplicationBusNames> desktopWidgetBusNames(const HostOptions& options) {
  return ApplicationBusNames::forBundle(options.bundleIdentifier.empty() ? std::string_view(WidgetBundleIdentifier)
                                                                         : std::string_view(options.bundleIdentifier));
}

}  // namespace lq
