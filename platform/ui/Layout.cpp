// Loading a layout file: views, cells and constraints by class name, outlets
// and actions by name, tag checks, and the stacking layout pass.
#include "platform/ui/Layout.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>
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

// The members of a view object the loader reads, found in one walk over the
// object: a search of its map for each of them was most of the loader's time.
struct ViewMembers {
  const Json* action = nullptr;
  const Json* appearance = nullptr;
  const Json* bottom = nullptr;
  const Json* buttonType = nullptr;
  const Json* cell = nullptr;
  const Json* className = nullptr;
  const Json* completes = nullptr;
  const Json* datePickerElements = nullptr;
  const Json* delegate = nullptr;
  const Json* editable = nullptr;
  const Json* enabled = nullptr;
  const Json* frame = nullptr;
  const Json* height = nullptr;
  const Json* hidden = nullptr;
  const Json* id = nullptr;
  const Json* items = nullptr;
  const Json* keyEquivalent = nullptr;
  const Json* left = nullptr;
  const Json* outlet = nullptr;
  const Json* placeholder = nullptr;
  const Json* right = nullptr;
  const Json* segments = nullptr;
  const Json* selectable = nullptr;
  const Json* selectedSegment = nullptr;
  const Json* stack = nullptr;
  const Json* state = nullptr;
  const Json* subviews = nullptr;
  const Json* tag = nullptr;
  const Json* text = nullptr;
  const Json* title = nullptr;
  const Json* top = nullptr;
  const Json* width = nullptr;

  // `object` must be a JSON object.
  explicit ViewMembers(const Json& object) {
    // Sorted by name, as the object's own map is.
    static constexpr std::pair<std::string_view, const Json * ViewMembers::*> known[] = {
        {"action", &ViewMembers::action},
        {"appearance", &ViewMembers::appearance},
        {"bottom", &ViewMembers::bottom},
        {"buttonType", &ViewMembers::buttonType},
        {"cell", &ViewMembers::cell},
        {"class", &ViewMembers::className},
        {"completes", &ViewMembers::completes},
        {"datePickerElements", &ViewMembers::datePickerElements},
        {"delegate", &ViewMembers::delegate},
        {"editable", &ViewMembers::editable},
        {"enabled", &ViewMembers::enabled},
        {"frame", &ViewMembers::frame},
        {"height", &ViewMembers::height},
        {"hidden", &ViewMembers::hidden},
        {"id", &ViewMembers::id},
        {"items", &ViewMembers::items},
        {"keyEquivalent", &ViewMembers::keyEquivalent},
        {"left", &ViewMembers::left},
        {"outlet", &ViewMembers::outlet},
        {"placeholder", &ViewMembers::placeholder},
        {"right", &ViewMembers::right},
        {"segments", &ViewMembers::segments},
        {"selectable", &ViewMembers::selectable},
        {"selectedSegment", &ViewMembers::selectedSegment},
        {"stack", &ViewMembers::stack},
        {"state", &ViewMembers::state},
        {"subviews", &ViewMembers::subviews},
        {"tag", &ViewMembers::tag},
        {"text", &ViewMembers::text},
        {"title", &ViewMembers::title},
        {"top", &ViewMembers::top},
        {"width", &ViewMembers::width},
    };
    static_assert(std::is_sorted(std::begin(known), std::end(known),
                                 [](const auto& a, const auto& b) { return a.first < b.first; }));
    const auto* next = std::begin(known);
    for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
      if (name.empty()) continue;
      // Most names differ from the next known one in their first letter.
      while (next != std::end(known) && (next->first[0] != name[0] ? next->first[0] < name[0] : next->first < name))
        ++next;
      if (next == std::end(known)) break;
      if (next->first == name) this->*(next->second) = &value;
    }
  }
};

const std::string kNone;

// What Json::value(key, fallback) answers, for a member already found.
template <class T>
T valueOr(const Json* member, T fallback) {
  return member != nullptr ? member->get<T>() : fallback;
}

// The same for a string, without copying it. A member of another type fails
// as Json::value would.
const std::string& stringOr(const Json* member, const std::string& fallback) {
  if (member == nullptr) return fallback;
  if (!member->is_string()) (void)member->get<std::string>();
  return member->get_ref<const std::string&>();
}

const Json& listOr(const Json* member) {
  static const Json empty = Json::array();
  return member != nullptr ? *member : empty;
}

}  // namespace

// Loader ----------------------------------------------------------------------

struct LayoutBuilder {
  ViewController& owner;
  const ClassRegistry& registry;
  Layout& layout;
  // Names in the layout's own text (or literals), which outlives the builder.
  std::unordered_set<std::string_view> connected;
  std::map<std::int64_t, std::string> textTags;
  std::map<std::int64_t, std::string> popUpTags;

  [[noreturn]] static void fail(const std::string& where, const std::string& message) {
    throw LoadError{where + ": " + message};
  }

  void connect(const std::string& where, std::string_view name, Object* object) {
    if (connected.contains(name)) fail(where, "outlet '" + std::string(name) + "' is connected twice");
    std::string error = owner.setOutlet(name, object);
    if (!error.empty()) fail(where, error);
    connected.insert(name);
  }

  Length length(const std::string& where, const Json* member, const char* key) {
    if (member == nullptr) return std::monostate{};
    const Json& v = *member;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
      const auto& name = v.get_ref<const std::string&>();
      const LayoutConstraint* constraint = layout.constraintNamed(name);
      if (constraint == nullptr) fail(where + "/" + key, "no constraint named '" + name + "'");
      return constraint;
    }
    fail(where + "/" + key, "expected a number or a constraint name");
  }

  void loadConstraints(const Json& list) {
    if (!list.is_array()) fail("/constraints", "expected an array");
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string where = "/constraints/" + std::to_string(i);
      const Json& node = list[i];
      if (!node.is_object()) (void)node.value("id", std::string());  // fails as Json::value does
      auto member = [&node](const char* key) -> const Json* {
        auto found = node.find(key);
        return found != node.end() ? &*found : nullptr;
      };
      const Json* outlet = member("outlet");
      const std::string& id = stringOr(member("id"), kNone);
      const std::string& name = stringOr(outlet, id);
      if (name.empty()) fail(where, "a constraint needs an \"outlet\" or \"id\"");
      if (layout.constraintNamed(name) != nullptr) fail(where, "constraint '" + name + "' is declared twice");
      auto constraint = std::make_unique<LayoutConstraint>();
      constraint->setIdentifier(name);
      constraint->setConstant(valueOr(member("constant"), 0.0));
      if (outlet != nullptr) connect(where, name, constraint.get());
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

  void configureControl(const std::string& where, const ViewMembers& m, Control& control) {
    if (m.tag) control.setTag(m.tag->get<std::int64_t>());
    if (m.enabled) control.setEnabled(m.enabled->get<bool>());
    if (m.text) control.setStringValue(stringOr(m.text, kNone));
    if (m.action) {
      const std::string& action = stringOr(m.action, kNone);
      if (!owner.respondsToAction(action)) fail(where + "/action", "unknown action '" + action + "'");
      control.setTarget(&owner);
      control.setAction(action);
    }

    if (auto* button = dynamic_cast<Button*>(&control)) {
      static const std::string push = "push";
      const std::string& type = stringOr(m.buttonType, push);
      if (type != "push" && type != "checkBox") fail(where + "/buttonType", "expected \"push\" or \"checkBox\"");
      button->setButtonType(type == "checkBox" ? Button::Type::CheckBox : Button::Type::Push);
      if (m.title) button->setTitle(stringOr(m.title, kNone));
      if (m.state) button->setState(m.state->get<int>());
      if (m.keyEquivalent) {
        const std::string& key = stringOr(m.keyEquivalent, kNone);
        if (key != "\r" && key != "\x1b") fail(where + "/keyEquivalent", "expected \"\\r\" or \"\\u001b\"");
        button->setKeyEquivalent(key);
      }
    }
    if (auto* segmented = dynamic_cast<SegmentedControl*>(&control)) {
      const Json& segments = listOr(m.segments);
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
      segmented->setSelectedSegment(valueOr(m.selectedSegment, std::int64_t{-1}));
    }
    if (auto* popUp = dynamic_cast<PopUpButton*>(&control)) {
      for (const auto& title : listOr(m.items)) popUp->addItemWithTitle(title.get<std::string>());
      checkTag(where + "/tag", popUpTags, control, control.tag());
    }
    if (auto* picker = dynamic_cast<DatePicker*>(&control)) {
      if (m.datePickerElements) picker->setDatePickerElements(m.datePickerElements->get<std::uint32_t>());
    }
    if (auto* field = dynamic_cast<TextField*>(&control)) {
      if (m.cell) {
        std::string cellClass = m.cell->value("class", std::string());
        std::unique_ptr<TextFieldCell> cell = registry.makeCell(cellClass);
        if (!cell) fail(where + "/cell", "unknown cell class '" + cellClass + "'");
        if (dynamic_cast<ComboBox*>(field) != nullptr && dynamic_cast<ComboBoxCell*>(cell.get()) == nullptr) {
          fail(where + "/cell", "a combo box needs a combo box cell, not " + cellClass);
        }
        field->setCell(std::move(cell));
      }
      field->setEditable(valueOr(m.editable, true));
      field->setSelectable(valueOr(m.selectable, field->isEditable()));
      if (m.placeholder)
        field->cell()->setPlaceholderAttributedString(AttributedString{m.placeholder->get<std::string>(), {}, {}});
      if (m.delegate) {
        if (*m.delegate != "owner") fail(where + "/delegate", "the only delegate a layout can name is \"owner\"");
        auto* delegate = dynamic_cast<TextFieldDelegate*>(&owner);
        if (delegate == nullptr) fail(where + "/delegate", "the owner is not a text field delegate");
        field->setDelegate(delegate);
      }
      if (auto* combo = dynamic_cast<ComboBox*>(field)) {
        combo->setCompletes(valueOr(m.completes, false));
        std::vector<std::string> items;
        for (const auto& item : listOr(m.items)) items.push_back(item.get<std::string>());
        combo->addItemsWithObjectValues(items);
      }
      if (field->isEditable()) checkTag(where + "/tag", textTags, control, control.tag());
    } else if (m.delegate) {
      fail(where + "/delegate", "a " + control.className() + " takes no delegate");
    }
  }

  std::unique_ptr<View> loadView(const std::string& where, const Json& node) {
    if (!node.is_object()) fail(where, "expected a view object");
    const ViewMembers m(node);
    static const std::string plainView = "View";
    const std::string& cls = stringOr(m.className, plainView);
    std::unique_ptr<View> view = registry.makeView(cls);
    if (!view) fail(where + "/class", "unknown class '" + cls + "'");
    const std::string& outlet = stringOr(m.outlet, kNone);
    view->setIdentifier(stringOr(m.id, outlet));
    if (m.hidden) view->setHidden(m.hidden->get<bool>());
    if (m.appearance) view->setAppearance(m.appearance->get<std::string>());
    if (m.frame) {
      const Json& f = *m.frame;
      view->setFrame(
          makeRect(f.at(0).get<double>(), f.at(1).get<double>(), f.at(2).get<double>(), f.at(3).get<double>()));
    }

    auto rule = std::make_unique<Layout::Rule>();
    rule->view = view.get();
    const std::string& stack = stringOr(m.stack, kNone);
    if (stack == "vertical")
      rule->stack = Layout::Rule::Stack::Vertical;
    else if (stack == "horizontal")
      rule->stack = Layout::Rule::Stack::Horizontal;
    else if (!stack.empty())
      fail(where + "/stack", "expected \"vertical\" or \"horizontal\"");
    rule->top = length(where, m.top, "top");
    rule->bottom = length(where, m.bottom, "bottom");
    rule->left = length(where, m.left, "left");
    rule->right = length(where, m.right, "right");
    rule->width = length(where, m.width, "width");
    rule->height = length(where, m.height, "height");
    layout.ruleByView_.emplace(view.get(), rule.get());
    layout.rules_.push_back(std::move(rule));

    if (auto* control = dynamic_cast<Control*>(view.get())) {
      configureControl(where, m, *control);
    } else if (m.action || m.delegate) {
      fail(where, "a " + cls + " is not a control and takes no action or delegate");
    }
    if (!outlet.empty()) connect(where + "/outlet", outlet, view.get());

    const Json& subviews = listOr(m.subviews);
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
