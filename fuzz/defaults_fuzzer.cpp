// Fuzzes the shared defaults reader: any document answers a boolean for
// every key, true only when the key's member is the JSON value true.
#include "fuzz/FuzzInput.h"
#include "platform/system/UserDefaults.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view key :
       {"CreateUnclearedTransactionsByDefault", "DatePickerShouldNotHaveTime", "extraOptionsExpandedByDefault",
        "pendingStatusShouldBeDisplayed", "tagsEnabledToUse", ""}) {
    bool value = UserDefaults::boolInDocument(text, key);
    // A true reading needs the key and the word true in the text.
    if (value) fuzz::check(text.find("true") != std::string_view::npos);
  }
  // A document without the word true never reads true.
  if (text.find("true") == std::string_view::npos) {
    fuzz::check(!UserDefaults::boolInDocument(text, "tagsEnabledToUse"));
  }
  return 0;
}
