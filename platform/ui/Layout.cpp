// Loading a layout file: views, cells and constraints by class name, outlets
// and actions by name, tag checks, and the stacking layout pass.
#include "platform/ui/Layout.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <variant>

#include "platform/ui/Buttons.h"
#include "platform/ui/TextField.h"

namespace lq {

using Json = nlohmann::json;

// A length: a fixed number, a constraint's constant, or not given.
using Length = std::variant<std::monostate, double, const LayoutConstraint*>;

struct Layout::Rule {
  View* view = nullptr;
  enum class Stack { None, Vertical, Horizontal } stack = Stack::None;
  Length top, bottom, left, right, width, height;
  // What measure answered in the current pass. A pass changes a view's frame
  // only after it has measured that view, so one measure per view is enough.
  Size measured;
};

namespace {

double value(const Length& length, double fallback = 0) {
  if (auto* number = std::get_if<double>(&length)) return *number;
  if (auto* constraint = std::get_if<const LayoutConstraint*>(&length)) return (*constraint)->constant();
  return fallback;
}

bool given(const Length& length) { return !std::holds_alternative<std::monostate>(length); }

// The value at `key`, an empty array when there is none. Never a copy:
// Json::value answers one, and a view's subviews are the whole tree below it.
const Json& listAt(const Json& node, const char* key) {
  static const Json empty = Json::array();
  auto found = node.find(key);
  return found != node.end() ? *found : empty;
}

struct LoadError {
  std::string message;
};

}  // namespace

// Loader ----------------------------------------------------------------------

struct LayoutBuilder {
  ViewController& owner;
  const ClassRegistry& registry;
  Layout& layout;
  std::set<std::string> connected;
  std::map<std::int64_t, std::string> textTags;
  std::map<std::int64_t, std::string> popUpTags;

  [[noreturn]] static void fail(const std::string& where, const std::string& message) {
    throw LoadError{where + ": " + message};
  }

  void connect(const std::string& where, const std::string& name, Object* object) {
    if (connected.contains(name)) fail(where, "outlet '" + name + "' is connected twice");
    std::string error = owner.setOutlet(name, object);
    if (!error.empty()) fail(where, error);
    connected.insert(name);
  }

  Length length(const std::string& where, const Json& node, const char* key) {
    if (!node.contains(key)) return std::monostate{};
    const Json& v = node.at(key);
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
      const LayoutConstraint* constraint = layout.constraintNamed(v.get<std::string>());
      if (constraint == nullptr) fail(where + "/" + key, "no constraint named '" + v.get<std::string>() + "'");
      return constraint;
    }
    fail(where + "/" + key, "expected a number or a constraint name");
  }

  void loadConstraints(const Json& list) {
    if (!list.is_array()) fail("/constraints", "expected an array");
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string where = "/constraints/" + std::to_string(i);
      const Json& node = list[i];
      std::string name = node.value("outlet", node.value("id", std::string()));
      if (name.empty()) fail(where, "a constraint needs an \"outlet\" or \"id\"");
      if (layout.constraintNamed(name) != nullptr) fail(where, "constraint '" + name + "' is declared twice");
      auto constraint = std::make_unique<LayoutConstraint>();
      constraint->setIdentifier(name);
      constraint->setConstant(node.value("constant", 0.0));
      if (node.contains("outlet")) connect(where, name, constraint.get());
      layout.constraints_.push_back(std::move(constraint));
    }
  }

  void checkTag(const std::string& where, std::map<std::int64_t, std::string>& seen, const View& view,
                std::int64_t tag) {
    auto [it, inserted] = seen.emplace(tag, view.identifier());
    if (!inserted) {
      fail(where,
           "tag " + std::to_string(tag) + " of '" + view.identifier() + "' is already the tag of '" + it->second + "'");
    }
  }

  void configureControl(const std::string& where, const Json& node, Control& control) {
    if (node.contains("tag")) control.setTag(node.at("tag").get<std::int64_t>());
    if (node.contains("enabled")) control.setEnabled(node.at("enabled").get<bool>());
    if (node.contains("text")) control.setStringValue(node.at("text").get<std::string>());
    if (node.contains("action")) {
      std::string action = node.at("action").get<std::string>();
      if (!owner.respondsToAction(action)) fail(where + "/action", "unknown action '" + action + "'");
      control.setTarget(&owner);
      control.setAction(action);
    }

    if (auto* button = dynamic_cast<Button*>(&control)) {
      std::string type = node.value("buttonType", std::string("push"));
      if (type != "push" && type != "checkBox") fail(where + "/buttonType", "expected \"push\" or \"checkBox\"");
      button->setButtonType(type == "checkBox" ? Button::Type::CheckBox : Button::Type::Push);
      if (node.contains("title")) button->setTitle(node.at("title").get<std::string>());
      if (node.contains("state")) button->setState(node.at("state").get<int>());
      if (node.contains("keyEquivalent")) {
        std::string key = node.at("keyEquivalent").get<std::string>();
        if (key != "\r" && key != "\x1b") fail(where + "/keyEquivalent", "expected \"\\r\" or \"\\u001b\"");
        button->setKeyEquivalent(std::move(key));
      }
    }
    if (auto* segmented = dynamic_cast<SegmentedControl*>(&control)) {
      const Json& segments = listAt(node, "segments");
      segmented->setSegmentCount(static_cast<std::int64_t>(segments.size()));
      for (std::size_t i = 0; i < segments.size(); ++i) {
        const Json& s = segments[i];
        auto index = static_cast<std::int64_t>(i);
        segmented->setLabel_forSegment(s.value("label", std::string()), index);
        segmented->setWidth_forSegment(s.value("width", 0.0), index);
        if (s.contains("image")) {
          segmented->setImage_forSegment(
              SegmentImage{s.at("image").get<std::string>(), s.value("accessibilityDescription", std::string()),
                           s.value("template", false)},
              index);
        }
      }
      segmented->setSelectedSegment(node.value("selectedSegment", std::int64_t{-1}));
    }
    if (auto* popUp = dynamic_cast<PopUpButton*>(&control)) {
      for (const auto& title : listAt(node, "items")) popUp->addItemWithTitle(title.get<std::string>());
      checkTag(where + "/tag", popUpTags, control, control.tag());
    }
    if (auto* picker = dynamic_cast<DatePicker*>(&control)) {
      if (node.contains("datePickerElements"))
        picker->setDatePickerElements(node.at("datePickerElements").get<std::uint32_t>());
    }
    if (auto* field = dynamic_cast<TextField*>(&control)) {
      if (node.contains("cell")) {
        std::string cellClass = node.at("cell").value("class", std::string());
        std::unique_ptr<TextFieldCell> cell = registry.makeCell(cellClass);
        if (!cell) fail(where + "/cell", "unknown cell class '" + cellClass + "'");
        if (dynamic_cast<ComboBox*>(field) != nullptr && dynamic_cast<ComboBoxCell*>(cell.get()) == nullptr) {
          fail(where + "/cell", "a combo box needs a combo box cell, not " + cellClass);
        }
        field->setCell(std::move(cell));
      }
      field->setEditable(node.value("editable", true));
      field->setSelectable(node.value("selectable", field->isEditable()));
      if (node.contains("placeholder"))
        field->cell()->setPlaceholderAttributedString(
            AttributedString{node.at("placeholder").get<std::string>(), {}, {}});
      if (node.contains("delegate")) {
        if (node.at("delegate") != "owner")
          fail(where + "/delegate", "the only delegate a layout can name is \"owner\"");
        auto* delegate = dynamic_cast<TextFieldDelegate*>(&owner);
        if (delegate == nullptr) fail(where + "/delegate", "the owner is not a text field delegate");
        field->setDelegate(delegate);
      }
      if (auto* combo = dynamic_cast<ComboBox*>(field)) {
        combo->setCompletes(node.value("completes", false));
        std::vector<std::string> items;
        for (const auto& item : listAt(node, "items")) items.push_back(item.get<std::string>());
        combo->addItemsWithObjectValues(items);
      }
      if (field->isEditable()) checkTag(where + "/tag", textTags, control, control.tag());
    } else if (node.contains("delegate")) {
      fail(where + "/delegate", "a " + control.className() + " takes no delegate");
    }
  }

  std::unique_ptr<View> loadView(const std::string& where, const Json& node) {
    if (!node.is_object()) fail(where, "expected a view object");
    std::string cls = node.value("class", std::string("View"));
    std::unique_ptr<View> view = registry.makeView(cls);
    if (!view) fail(where + "/class", "unknown class '" + cls + "'");
    std::string outlet = node.value("outlet", std::string());
    view->setIdentifier(node.value("id", outlet));
    if (node.contains("hidden")) view->setHidden(node.at("hidden").get<bool>());
    if (node.contains("appearance")) view->setAppearance(node.at("appearance").get<std::string>());
    if (node.contains("frame")) {
      const Json& f = node.at("frame");
      view->setFrame(
          makeRect(f.at(0).get<double>(), f.at(1).get<double>(), f.at(2).get<double>(), f.at(3).get<double>()));
    }

    auto rule = std::make_unique<Layout::Rule>();
    rule->view = view.get();
    std::string stack = node.value("stack", std::string());
    if (stack == "vertical")
      rule->stack = Layout::Rule::Stack::Vertical;
    else if (stack == "horizontal")
      rule->stack = Layout::Rule::Stack::Horizontal;
    else if (!stack.empty())
      fail(where + "/stack", "expected \"vertical\" or \"horizontal\"");
    rule->top = length(where, node, "top");
    rule->bottom = length(where, node, "bottom");
    rule->left = length(where, node, "left");
    rule->right = length(where, node, "right");
    rule->width = length(where, node, "width");
    rule->height = length(where, node, "height");
    layout.ruleByView_.emplace(view.get(), rule.get());
    layout.rules_.push_back(std::move(rule));

    if (auto* control = dynamic_cast<Control*>(view.get())) {
      configureControl(where, node, *control);
    } else if (node.contains("action") || node.contains("delegate")) {
      fail(where, "a " + cls + " is not a control and takes no action or delegate");
    }
    if (!outlet.empty()) connect(where + "/outlet", outlet, view.get());

    const Json& subviews = listAt(node, "subviews");
    for (std::size_t i = 0; i < subviews.size(); ++i) {
      view->addSubview(loadView(where + "/subviews/" + std::to_string(i), subviews[i]));
    }
    return view;
  }

  void load(const Json& root) {
    if (!root.is_object()) fail("/", "expected an object");
    layout.width_ = root.value("width", 320.0);
    loadConstraints(listAt(root, "constraints"));
    if (!root.contains("view")) fail("/", "no \"view\"");
    std::unique_ptr<View> content = loadView("/view", root.at("view"));
    if (!connected.contains("view")) connect("/view", "view", content.get());
    layout.window_->setContentView(std::move(content));
    for (auto& constraint : layout.constraints_) layout.window_->attach(*constraint);

    std::vector<std::string> missing;
    for (const auto& name : owner.outletNames()) {
      if (!connected.contains(name)) missing.push_back(name);
    }
    if (!missing.empty()) {
      std::string list;
      for (const auto& name : missing) list += (list.empty() ? "" : ", ") + name;
      fail("/", "outlets not connected: " + list);
    }
  }
};

LayoutLoadResult loadLayout(std::string_view json, ViewController& owner, const ClassRegistry& registry) {
  auto layout = std::make_unique<Layout>();
  Json root = Json::parse(json, nullptr, false);
  if (root.is_discarded()) return {nullptr, "the layout is not valid JSON"};
  LayoutBuilder builder{owner, registry, *layout, {}, {}, {}};
  try {
    builder.load(root);
  } catch (const LoadError& error) {
    return {nullptr, error.message};
  } catch (const Json::exception& error) {
    // A value of the wrong type somewhere in the file.
    return {nullptr, std::string("malformed layout: ") + error.what()};
  }
  layout->layoutSubtree();
  return {std::move(layout), ""};
}

LayoutLoadResult loadLayoutFile(const std::filesystem::path& path, ViewController& owner,
                                const ClassRegistry& registry) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {nullptr, path.string() + ": cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  LayoutLoadResult result = loadLayout(text.str(), owner, registry);
  if (!result.error.empty()) result.error = path.filename().string() + ": " + result.error;
  return result;
}

// Layout --------------------------------------------------------------------

Layout::Layout() : window_(std::make_unique<Window>()) {}

Layout::~Layout() {
  // The window's views refer to the constraints only through rules; drop the window first.
  window_.reset();
}

LayoutConstraint* Layout::constraintNamed(std::string_view name) const {
  for (const auto& constraint : constraints_) {
    if (constraint->identifier() == name) return constraint.get();
  }
  return nullptr;
}

std::vector<View*> Layout::namedViews() const {
  std::vector<View*> result;
  std::vector<View*> pending;
  if (window_->contentView() != nullptr) pending.push_back(window_->contentView());
  while (!pending.empty()) {
    View* view = pending.front();
    pending.erase(pending.begin());
    if (!view->identifier().empty()) result.push_back(view);
    std::vector<View*> children;
    for (const auto& sub : view->subviews()) children.push_back(sub.get());
    pending.insert(pending.begin(), children.begin(), children.end());
  }
  return result;
}

Layout::Rule* Layout::ruleOf(const View* view) const {
  auto found = ruleByView_.find(view);
  return found != ruleByView_.end() ? found->second : nullptr;
}

// The size a view asks for: its own width and height when given, else what its
// stacked children need. Measures the whole subtree once and keeps each
// answer in its rule for `place`.
Size Layout::measure(View* view) {
  Rule* rule = ruleOf(view);
  Size size = view->frame().size;
  if (rule == nullptr) return size;
  double along = 0;
  double across = 0;
  for (const auto& sub : view->subviews()) {
    const Rule* r = ruleOf(sub.get());
    if (r == nullptr) continue;
    Size child = measure(sub.get());
    if (rule->stack == Rule::Stack::Vertical) {
      along += value(r->top) + child.height + value(r->bottom);
      across = std::max(across, value(r->left) + child.width + value(r->right));
    } else if (rule->stack == Rule::Stack::Horizontal) {
      along += value(r->left) + child.width + value(r->right);
      across = std::max(across, value(r->top) + child.height + value(r->bottom));
    }
  }
  if (rule->stack == Rule::Stack::Vertical) size = Size{across, along};
  if (rule->stack == Rule::Stack::Horizontal) size = Size{along, across};
  if (given(rule->width)) size.width = value(rule->width);
  if (given(rule->height)) size.height = value(rule->height);
  rule->measured = size;
  return size;
}

void Layout::place(View* view, const Rect& frame) {
  view->setFrame(frame);
  const Rule* rule = ruleOf(view);
  if (rule == nullptr || rule->stack == Rule::Stack::None) return;
  double cursor = 0;
  if (rule->stack == Rule::Stack::Vertical) {
    for (const auto& sub : view->subviews()) {
      const Rule* r = ruleOf(sub.get());
      if (r == nullptr) continue;
      Size child = r->measured;
      cursor += value(r->top);
      double x = value(r->left);
      double width = given(r->width) ? value(r->width) : frame.size.width - x - value(r->right);
      place(sub.get(), makeRect(x, cursor, std::max(0.0, width), child.height));
      cursor += child.height + value(r->bottom);
    }
    return;
  }
  // Horizontal: children without a width share what the others leave.
  double fixed = 0;
  int flexible = 0;
  for (const auto& sub : view->subviews()) {
    const Rule* r = ruleOf(sub.get());
    if (r == nullptr) continue;
    fixed += value(r->left) + value(r->right) + (given(r->width) ? value(r->width) : 0);
    if (!given(r->width)) ++flexible;
  }
  double share = flexible > 0 ? std::max(0.0, (frame.size.width - fixed) / flexible) : 0;
  for (const auto& sub : view->subviews()) {
    const Rule* r = ruleOf(sub.get());
    if (r == nullptr) continue;
    cursor += value(r->left);
    double width = given(r->width) ? value(r->width) : share;
    double y = value(r->top);
    double height = given(r->height) ? value(r->height) : frame.size.height - y - value(r->bottom);
    place(sub.get(), makeRect(cursor, y, width, std::max(0.0, height)));
    cursor += width + value(r->right);
  }
}

void Layout::layoutSubtree() {
  View* content = window_->contentView();
  if (content == nullptr) return;
  Size size = measure(content);
  size.width = width_;
  contentSize_ = size;
  place(content, Rect{Point{}, size});
}

}  // namespace lq
