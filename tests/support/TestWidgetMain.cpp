// lq-widget-test: lq-widget's command with TestWidgetController beside the
// widget's own classes, for tests of the hosts apart from the widget's logic.
#include "hosts/launcher/WidgetCommand.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/support/TestWidgetController.h"
#include "widget/controller/WidgetClasses.h"

int main(int argc, char** argv) {
  lq::ClassRegistry& registry = lq::ClassRegistry::shared();
  lq::registerWidgetClasses(registry);
  registry.registerController("TestWidgetController", [] { return std::make_unique<lq::TestWidgetController>(); });
  return lq::runWidgetCommand(argc, argv);
}
