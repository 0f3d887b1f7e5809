// Fuzzes the layout-resource loader with the widget's own controller and
// classes: any text either loads or fails with a message; a loaded layout
// lays out without trouble.
#include "fuzz/FuzzInput.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Layout.h"
#include "widget/controller/TodayViewController.h"
#include "widget/controller/WidgetClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  static const bool registered = [] {
    registerWidgetClasses(ClassRegistry::shared());
    return true;
  }();
  (void)registered;
  std::string_view json(reinterpret_cast<const char*>(data), size);
  TodayViewController owner;
  LayoutLoadResult result = loadLayout(json, owner, ClassRegistry::shared());
  fuzz::check(result.layout != nullptr || !result.error.empty());
  if (result.layout) {
    fuzz::check(result.error.empty());
    result.layout->layoutSubtree();
    result.layout->namedViews();
  }
  return 0;
}
