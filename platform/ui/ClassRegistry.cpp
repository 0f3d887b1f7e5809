// The class registry, holding the platform's classes from the start.
#include "platform/ui/ClassRegistry.h"

#include "platform/ui/Buttons.h"

namespace {

// Keeps tables from class names to factories and builds a new object each time a make method finds
// its name. viewFactory wraps a view type as a function returning a View pointer, and the
// constructor uses it to fill the view table. Views, cells and controllers have separate maps, so
// one name may stand in several of them. An unknown name gives null, which callers have to check.
template <class T>
lq::ClassRegistry::ViewFactory viewFactory() {
  return [] { return std::make_unique<T>(); };
}

}  // namespace

namespace lq {

ClassRegistry& ClassRegistry::shared() {
  // Built on the first call, so even code that runs during static initialisation gets a filled
  // registry.
  static ClassRegistry registry;
  return registry;
}

ClassRegistry::ClassRegistry() {
  registerView("View", viewFactory<View>());
  registerView("Button", viewFactory<Button>());
  registerView("SegmentedControl", viewFactory<SegmentedControl>());
  registerView("PopUpButton", viewFactory<PopUpButton>());
  registerView("DatePicker", viewFactory<DatePicker>());
  registerView("TextField", viewFactory<TextField>());
  registerView("ComboBox", viewFactory<ComboBox>());
  // Cells cannot use viewFactory, since their factories return a TextFieldCell pointer rather than
  // a View pointer.
  registerCell("TextFieldCell", [] { return std::make_unique<TextFieldCell>(); });
  registerCell("ComboBoxCell", [] { return std::make_unique<ComboBoxCell>(); });
}

void ClassRegistry::registerView(std::string name, ViewFactory factory) {
  views_[std::move(name)] = std::move(factory);
}
void ClassRegistry::registerCell(std::string name, CellFactory factory) {
  cells_[std::move(name)] = std::move(factory);
}
void ClassRegistry::registerController(std::string name, ControllerFactory factory) {
  controllers_[std::move(name)] = std::move(factory);
}

void ClassRegistry::registerViewIfAbsent(std::string name, ViewFactory factory) {
  // The platform's own names are already taken, so offering another "Button" here has no effect,
  // while registerView would replace it.
  if (!hasView(name)) registerView(std::move(name), std::move(factory));
}

void ClassRegistry::registerCellIfAbsent(std::string name, CellFactory factory) {
  if (!hasCell(name)) registerCell(std::move(name), std::move(factory));
}

std::unique_ptr<View> ClassRegistry::makeView(std::string_view name) const {
  auto found = views_.find(name);
  return found != views_.end() ? found->second() : nullptr;
}

std::unique_ptr<TextFieldCell> ClassRegistry::makeCell(std::string_view name) const {
  auto found = cells_.find(name);
  return found != cells_.end() ? found->second() : nullptr;
}

std::unique_ptr<WidgetController> ClassRegistry::makeController(std::string_view name) const {
  auto found = controllers_.find(name);
  return found != controllers_.end() ? found->second() : nullptr;
}

}  // namespace lq
