// Classes by name: the views, cells and controllers a layout or a bundle
// description may name, each with a factory.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WidgetController.h"

namespace lq {

class ClassRegistry {
 public:
  using ViewFactory = std::function<std::unique_ptr<View>()>;
  using CellFactory = std::function<std::unique_ptr<TextFieldCell>()>;
  using ControllerFactory = std::function<std::unique_ptr<WidgetController>()>;

  // The process-wide registry, holding the platform's own classes from the start.
  static ClassRegistry& shared();
  ClassRegistry();  // with the platform's classes

  // Registering a name again replaces the earlier factory.
  void registerView(std::string name, ViewFactory factory);
  void registerCell(std::string name, CellFactory factory);
  void registerController(std::string name, ControllerFactory factory);
  // Registers only when the name is still free.
  void registerViewIfAbsent(std::string name, ViewFactory factory);
  void registerCellIfAbsent(std::string name, CellFactory factory);

  bool hasView(std::string_view name) const { return views_.contains(name); }
  bool hasCell(std::string_view name) const { return cells_.contains(name); }
  bool hasController(std::string_view name) const { return controllers_.contains(name); }

  std::unique_ptr<View> makeView(std::string_view name) const;
  std::unique_ptr<TextFieldCell> makeCell(std::string_view name) const;
  std::unique_ptr<WidgetController> makeController(std::string_view name) const;

 private:
  std::map<std::string, ViewFactory, std::less<>> views_;
  std::map<std::string, CellFactory, std::less<>> cells_;
  std::map<std::string, ControllerFactory, std::less<>> controllers_;
};

}  // namespace lq
