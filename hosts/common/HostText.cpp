#include "hosts/common/HostText.h"

#include "lq/Identifiers.h"
#include "platform/text/Bundle.h"

namespace lq {

std::string hostText(std::string_view key) {
  auto bundle = Bundle::bundleWithIdentifier(CoreKitBundleIdentifier);
  if (!bundle) return std::string(key);
  return bundle->localizedString(key, "", "Hosts");
}

}  // namespace lq
