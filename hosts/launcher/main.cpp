// lq-widget: the widget's one command; it starts the host a person asks for.
#include "hosts/launcher/WidgetCommand.h"
#include "platform/ui/ClassRegistry.h"
#include "widget/controller/WidgetClasses.h"

int main(int argc, char** argv) {
  lq::registerWidgetClasses(lq::ClassRegistry::shared());
  return lq::runWidgetCommand(argc, argv);
}
