// Loading a layout file: views, cells and constraints by class name, outlets
// and actions by name, tag checks, and the stacking layout pass.
#include "platform/ui/Layout.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>
#include <variant>

#include "platform/ui/Buttons.h"
#include "platform/ui/LayoutTree.h"
#include "platform/ui/TextField.h"

namespace lq {

using Json = nlohmann::json;
using layout_tree::Ref;

// A length: a fixed number, a constraint's constant, or not given.
using Length = std::variant<std::monostate, double, const LayoutConstraint*>;

// One rule per view loaded from the file, owned by rules_ and found through ruleByView_. A length
// keeps a pointer to its constraint and not the number, so a constant changed by code takes effect
// at the next layout pass.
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

// Tells a missing length from a given zero: in a horizontal stack "width": 0 fixes the child at
// zero, while no width gives it a share of the free space.
bool given(const Length& length) { return !std::holds_alternative<std::monostate>(length); }

// Thrown by LayoutBuilder::fail to leave the nested loading at one stroke; loadLayout turns it
// into the error text of its result.
struct LoadError {
  std::string message;
};

// The members of a view object the loader reads, found in one walk over the
// object: a search of its map for each of them was most of the loader's time.
struct ViewMembers {
  Ref action;
  Ref appearance;
  Ref bottom;
  Ref buttonType;
  Ref cell;
  // Filled from the member "class", a word C++ reserves.
  Ref className;
  Ref completes;
  Ref datePickerElements;
  Ref delegate;
  Ref editable;
  Ref enabled;
  Ref frame;
  Ref height;
  Ref hidden;
  Ref id;
  Ref items;
  Ref keyEquivalent;
  Ref left;
  Ref outlet;
  Ref placeholder;
  Ref right;
  Ref segments;
  Ref selectable;
  Ref selectedSegment;
  Ref stack;
  Ref state;
  Ref subviews;
  Ref tag;
  Ref text;
  Ref title;
  Ref top;
  Ref width;

  // `object` must be a JSON object.
  explicit ViewMembers(const Ref& object) {
    // Sorted by name, as the object's own map is.
    static constexpr std::pair<std::string_view, Ref ViewMembers::*> known[] = {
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
    // The binary search below needs this order. A new name put in the wrong place stops the build
    // here instead of being missed at load time.
    static_assert(std::is_sorted(std::begin(known), std::end(known),
                                 [](const auto& a, const auto& b) { return a.first < b.first; }));
    // Compares like the plain order but settles most steps on one character; only names such as
    // "text" and "title", with the same first letter, need the full comparison.
    auto before = [](const auto& entry, std::string_view name) {
      // Most names differ from a known one in their first letter.
      return entry.first[0] != name[0] ? entry.first[0] < name[0] : entry.first < name;
    };
    // In the text's order, so that of a name given twice the last counts, as in Json.
    object.forEachMember([&](std::string_view name, Ref value) {
      // The comparison reads the first character, which an empty name does not have.
      if (name.empty()) return;
      // The search answers the first known name not less than this one, so equality has to be
      // checked as well. A name the loader does not know is passed over without an error.
      const auto* found = std::lower_bound(std::begin(known), std::end(known), name, before);
      if (found != std::end(known) && found->first == name) this->*(found->second) = value;
    });
  }
};

// What Json::value(key, fallback) answers, for a member already found.
template <class T>
T valueOr(const Ref& member, T fallback) {
  return member ? member.get<T>() : fallback;
}

// The same for a string, without copying it. A member of another type fails
// as Json::value would.
std::string_view stringOr(const Ref& member, std::string_view fallback) { return member ? member.string() : fallback; }

// What `for (i = 0; i < list.size(); ++i) visit(i, list[i])` does on a Json,
// finding each element of an array once.
template <class F>
void forEachIndex(const Ref& list, F&& visit) {
  // A list that is not given counts as an empty one, so callers need not test for it.
  if (!list) return;
  if (!list.isArray()) {
    for (std::size_t i = 0; i < list.size(); ++i) visit(i, list[i]);  // fails as Json's operator[] does
    return;
  }
  std::size_t i = 0;
  for (const Ref& element : list.elements()) visit(i++, element);
}

}  // namespace

// Loader ----------------------------------------------------------------------

struct LayoutBuilder {
  ViewController& owner;
  const ClassRegistry& registry;
  Layout& layout;
  // Names in the layout's own text (or literals), which outlives the builder.
  std::unordered_set<std::string_view> connected;
  // Tag to the identifier of the view that took it first. Editable text fields and pop-up buttons
  // are kept apart, so a field and a pop-up may have the same tag.
  std::map<std::int64_t, std::string> textTags;
  std::map<std::int64_t, std::string> popUpTags;

  // Since this never returns, code after a failed check can rely on what was checked. The place is
  // a path into the file, such as "/view/subviews/2/cell".
  [[noreturn]] static void fail(const std::string& where, const std::string& message) {
    throw LoadError{where + ": " + message};
  }

  // The duplicate check comes before setOutlet, so a second use of a name cannot replace the first
  // object. The name is noted only once the owner has accepted it, because load later compares
  // these names with the outlets the owner expects.
  void connect(const std::string& where, std::string_view name, Object* object) {
    if (connected.contains(name)) fail(where, "outlet '" + std::string(name) + "' is connected twice");
    std::string error = owner.setOutlet(name, object);
    if (!error.empty()) fail(where, error);
    connected.insert(name);
  }

  // Resolves a constraint name at once, so the constraints must have been loaded before the views.
  // The pointer stays good while the layout lives: each constraint is held by its own unique_ptr
  // and does not move when the list grows.
  Length length(const std::string& where, const Ref& member, const char* key) {
    if (!member) return std::monostate{};
    if (member.isNumber()) return member.get<double>();
    if (member.isString()) {
      std::string_view name = member.string();
      const LayoutConstraint* constraint = layout.constraintNamed(name);
      if (constraint == nullptr) fail(where + "/" + key, "no constraint named '" + std::string(name) + "'");
      return constraint;
    }
    fail(where + "/" + key, "expected a number or a constraint name");
  }

  void loadConstraints(const Ref& list) {
    if (list && !list.isArray()) fail("/constraints", "expected an array");
    forEachIndex(list, [&](std::size_t i, const Ref& node) {
      std::string where = "/constraints/" + std::to_string(i);
      if (!node.isObject()) (void)node.value("id", std::string());  // fails as Json::value does
      const Ref outlet = node.find("outlet");
      std::string_view id = stringOr(node.find("id"), "");
      // The outlet name wins over the id. A constraint with outlet "gap" and id "g" is known as
      // "gap", and lengths in the views must use that name.
      std::string_view name = stringOr(outlet, id);
      if (name.empty()) fail(where, "a constraint needs an \"outlet\" or \"id\"");
      if (layout.constraintNamed(name) != nullptr)
        fail(where, "constraint '" + std::string(name) + "' is declared twice");
      auto constraint = std::make_unique<LayoutConstraint>();
      constraint->setIdentifier(std::string(name));
      constraint->setConstant(valueOr(node.find("constant"), 0.0));
      // With only an id the constraint is not handed to the owner; views can still name it as a
      // length.
      if (outlet) connect(where, name, constraint.get());
      layout.constraints_.push_back(std::move(constraint));
    });
  }

  void checkTag(const std::string& where, std::map<std::int64_t, std::string>& seen, const View& view,
                std::int64_t tag) {
    // emplace keeps an existing entry and answers its position, which is how the message can name
    // the earlier holder. A control without a "tag" is checked with the tag it has by default, 0,
    // so two such editable fields clash.
    auto [it, inserted] = seen.emplace(tag, view.identifier());
    if (!inserted) {
      fail(where,
           "tag " + std::to_string(tag) + " of '" + view.identifier() + "' is already the tag of '" + it->second + "'");
    }
  }

  // Sets what controls have in common, then what each kind adds, chosen by casts so that
  // subclasses are covered too. The tag comes first because the checks further down read it back
  // from the control.
  void configureControl(const std::string& where, const ViewMembers& m, Control& control) {
    if (m.tag) control.setTag(m.tag.get<std::int64_t>());
    if (m.enabled) control.setEnabled(m.enabled.get<bool>());
    if (m.text) control.setStringValue(m.text.string());
    if (m.action) {
      std::string_view action = m.action.string();
      // Asked before the action is stored, so a misspelt name fails the load and not the later
      // click.
      if (!owner.respondsToAction(action)) fail(where + "/action", "unknown action '" + std::string(action) + "'");
      control.setTarget(&owner);
      control.setAction(std::string(action));
    }

    if (auto* button = dynamic_cast<Button*>(&control)) {
      std::string_view type = stringOr(m.buttonType, "push");
      if (type != "push" && type != "checkBox") fail(where + "/buttonType", "expected \"push\" or \"checkBox\"");
      button->setButtonType(type == "checkBox" ? Button::Type::CheckBox : Button::Type::Push);
      if (m.title) button->setTitle(std::string(m.title.string()));
      if (m.state) button->setState(m.state.get<int>());
      if (m.keyEquivalent) {
        std::string_view key = m.keyEquivalent.string();
        // Only Return and Escape are accepted; the message spells Escape as JSON text writes it.
        if (key != "\r" && key != "\x1b") fail(where + "/keyEquivalent", "expected \"\\r\" or \"\\u001b\"");
        button->setKeyEquivalent(std::string(key));
      }
    }
    if (auto* segmented = dynamic_cast<SegmentedControl*>(&control)) {
      const Ref& segments = m.segments;
      // The count comes first so that the segments exist by the time their labels, widths and
      // images are set by index.
      segmented->setSegmentCount(static_cast<std::int64_t>(segments.size()));
      for (std::size_t i = 0; i < segments.size(); ++i) {
        const Ref s = segments[i];
        auto index = static_cast<std::int64_t>(i);
        segmented->setLabel_forSegment(s.value("label", std::string()), index);
        segmented->setWidth_forSegment(s.value("width", 0.0), index);
        if (const Ref image = s.find("image")) {
          segmented->setImage_forSegment(
              SegmentImage{image.get<std::string>(), s.value("accessibilityDescription", std::string()),
                           s.value("template", false)},
              index);
        }
      }
      // Comes last, when the segments are in place. Without the member it passes -1, which is the
      // index of no segment.
      segmented->setSelectedSegment(valueOr(m.selectedSegment, std::int64_t{-1}));
    }
    if (auto* popUp = dynamic_cast<PopUpButton*>(&control)) {
      m.items.forEach([&](const Ref& title) { popUp->addItemWithTitle(title.get<std::string>()); });
      checkTag(where + "/tag", popUpTags, control, control.tag());
    }
    if (auto* picker = dynamic_cast<DatePicker*>(&control)) {
      if (m.datePickerElements) picker->setDatePickerElements(m.datePickerElements.get<std::uint32_t>());
    }
    if (auto* field = dynamic_cast<TextField*>(&control)) {
      if (m.cell) {
        std::string cellClass = m.cell.value("class", std::string());
        std::unique_ptr<TextFieldCell> cell = registry.makeCell(cellClass);
        if (!cell) fail(where + "/cell", "unknown cell class '" + cellClass + "'");
        // Checked here because the registry hands out cells by name, whatever field they are meant
        // for. A plain text field has no such condition.
        if (dynamic_cast<ComboBox*>(field) != nullptr && dynamic_cast<ComboBoxCell*>(cell.get()) == nullptr) {
          fail(where + "/cell", "a combo box needs a combo box cell, not " + cellClass);
        }
        // Must precede the placeholder below, which is stored in the field's current cell and
        // would be lost with the old one.
        field->setCell(std::move(cell));
      }
      field->setEditable(valueOr(m.editable, true));
      // Follows setEditable because the default is read back from the field: "editable": false
      // alone gives a label that cannot be selected, and adding "selectable": true lets its text
      // be selected.
      field->setSelectable(valueOr(m.selectable, field->isEditable()));
      if (m.placeholder)
        field->cell()->setPlaceholderAttributedString(AttributedString{m.placeholder.get<std::string>(), {}, {}});
      if (m.delegate) {
        if (!m.delegate.isString() || m.delegate.string() != "owner")
          fail(where + "/delegate", "the only delegate a layout can name is \"owner\"");
        // The owner is known here only as a view controller, so whether its class is also a text
        // field delegate can be found out only at run time.
        auto* delegate = dynamic_cast<TextFieldDelegate*>(&owner);
        if (delegate == nullptr) fail(where + "/delegate", "the owner is not a text field delegate");
        field->setDelegate(delegate);
      }
      if (auto* combo = dynamic_cast<ComboBox*>(field)) {
        combo->setCompletes(valueOr(m.completes, false));
        std::vector<std::string> items;
        m.items.forEach([&](const Ref& item) { items.push_back(item.get<std::string>()); });
        combo->addItemsWithObjectValues(items);
      }
      // Fields that are not editable are exempt, so labels need no tags of their own.
      if (field->isEditable()) checkTag(where + "/tag", textTags, control, control.tag());
    } else if (m.delegate) {
      // A delegate on a control that is not a text field is an error, so that a misplaced member
      // does not go unnoticed.
      fail(where + "/delegate", "a " + control.className() + " takes no delegate");
    }
  }

  // Builds one view and, by calling itself, those below it. The caller gets ownership; the rule
  // and the outlet keep plain pointers, which stay valid because handing over the unique_ptr does
  // not move the view.
  std::unique_ptr<View> loadView(const std::string& where, const Ref& node) {
    if (!node.isObject()) fail(where, "expected a view object");
    const ViewMembers m(node);
    std::string_view cls = stringOr(m.className, "View");
    std::unique_ptr<View> view = registry.makeView(cls);
    if (!view) fail(where + "/class", "unknown class '" + std::string(cls) + "'");
    std::string_view outlet = stringOr(m.outlet, "");
    // Here the id wins and the outlet name is the fallback, the other way round than for
    // constraints.
    view->setIdentifier(std::string(stringOr(m.id, outlet)));
    if (m.hidden) view->setHidden(m.hidden.get<bool>());
    if (m.appearance) view->setAppearance(m.appearance.get<std::string>());
    if (const Ref& f = m.frame) {
      view->setFrame(
          makeRect(f.at(0).get<double>(), f.at(1).get<double>(), f.at(2).get<double>(), f.at(3).get<double>()));
    }

    // Made even when the view gives no lengths. measure and place pass over subviews without a
    // rule, so a missing one would drop the view from its parent's stack.
    auto rule = std::make_unique<Layout::Rule>();
    rule->view = view.get();
    std::string_view stack = stringOr(m.stack, "");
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
    // Has to come before the next line, which moves the rule out of this pointer and leaves it
    // null.
    layout.ruleByView_.emplace(view.get(), rule.get());
    layout.rules_.push_back(std::move(rule));

    if (auto* control = dynamic_cast<Control*>(view.get())) {
      configureControl(where, m, *control);
    } else if (m.action || m.delegate) {
      fail(where, "a " + std::string(cls) + " is not a control and takes no action or delegate");
    }
    // The owner receives the view after its own members are set but before its subviews are
    // loaded.
    if (!outlet.empty()) connect(where + "/outlet", outlet, view.get());

    forEachIndex(m.subviews, [&](std::size_t i, const Ref& subview) {
      view->addSubview(loadView(where + "/subviews/" + std::to_string(i), subview));
    });
    return view;
  }

  // The order matters: constraints first, as views refer to them by name, then the view tree, and
  // last the check for outlets that nothing has filled.
  void load(const Ref& root) {
    if (!root.isObject()) fail("/", "expected an object");
    layout.width_ = root.value("width", 320.0);
    loadConstraints(root.find("constraints"));
    const Ref view = root.find("view");
    if (!view) fail("/", "no \"view\"");
    std::unique_ptr<View> content = loadView("/view", view);
    // The content view fills the outlet "view" unless the file has already given that name to
    // something else, which connect would report as a double connection.
    if (!connected.contains("view")) connect("/view", "view", content.get());
    layout.window_->setContentView(std::move(content));
    for (auto& constraint : layout.constraints_) layout.window_->attach(*constraint);

    // Collected in full before failing, so one load reports the whole list of missing outlets.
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

// Answers either a layout and an empty error, or no layout and a message; a half-built layout is
// destroyed on the way out. The tree is declared before the builder and so outlives it, as the
// builder's name views need.
LayoutLoadResult loadLayout(std::string_view json, ViewController& owner, const ClassRegistry& registry) {
  auto layout = std::make_unique<Layout>();
  layout_tree::Tree tree;
  if (!tree.parse(json)) return {nullptr, "the layout is not valid JSON"};
  LayoutBuilder builder{owner, registry, *layout, {}, {}, {}};
  try {
    builder.load(tree.root());
  } catch (const LoadError& error) {
    return {nullptr, error.message};
  } catch (const Json::exception& error) {
    // A value of the wrong type somewhere in the file.
    return {nullptr, std::string("malformed layout: ") + error.what()};
  }
  // The first pass runs here, so the caller receives views that already have their frames.
  layout->layoutSubtree();
  return {std::move(layout), ""};
}

LayoutLoadResult loadLayoutFile(const std::filesystem::path& path, ViewController& owner,
                                const ClassRegistry& registry) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {nullptr, path.string() + ": cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  // The temporary string lives until this statement ends, which covers the whole load and the
  // views into the text that it uses.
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

// Walks depth first, parents before children and siblings in order: for A with the children B and
// D, and C inside B, the answer is A, B, C, D. A view without an identifier is left out, but its
// subviews are still visited.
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
    // Putting the children in front of the waiting siblings makes the vector work as a stack and
    // keeps the order of the tree.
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
  // The starting size of a view without a stack: its present frame, from the file, from code or
  // from an earlier pass.
  Size size = view->frame().size;
  if (rule == nullptr) return size;
  double along = 0;
  double across = 0;
  for (const auto& sub : view->subviews()) {
    const Rule* r = ruleOf(sub.get());
    if (r == nullptr) continue;
    Size child = measure(sub.get());
    if (rule->stack == Rule::Stack::Vertical) {
      // Margins add up and are not merged. Children with top 8, height 20, bottom 4 and with
      // height 30 alone need 32 + 30 = 62 along the stack; across it the widest child with its
      // margins decides.
      along += value(r->top) + child.height + value(r->bottom);
      across = std::max(across, value(r->left) + child.width + value(r->right));
    } else if (rule->stack == Rule::Stack::Horizontal) {
      along += value(r->left) + child.width + value(r->right);
      across = std::max(across, value(r->top) + child.height + value(r->bottom));
    }
  }
  if (rule->stack == Rule::Stack::Vertical) size = Size{across, along};
  if (rule->stack == Rule::Stack::Horizontal) size = Size{along, across};
  // The view's own lengths come last and override what the children need, one dimension at a time.
  if (given(rule->width)) size.width = value(rule->width);
  if (given(rule->height)) size.height = value(rule->height);
  rule->measured = size;
  return size;
}

// Child frames are counted from this view's own corner, which is why the cursor starts at 0. Needs
// the sizes measure stored in the same pass. A view without a stack gets its frame, but its
// subviews keep theirs and are not visited.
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
      // Without a width the child fills the row between its margins: in a frame 300 wide, left 10
      // and right 20 leave 270. The height, in contrast, is the measured one.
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
    // Margins count for flexible children too, so that only space really free is shared out.
    fixed += value(r->left) + value(r->right) + (given(r->width) ? value(r->width) : 0);
    if (!given(r->width)) ++flexible;
  }
  // In a frame of 320, a child of width 80 with margins of 10 on both sides takes 100, and two
  // children without a width get 110 each. When the fixed part is wider than the frame the share
  // is 0, not negative; with no flexible child the division is skipped.
  double share = flexible > 0 ? std::max(0.0, (frame.size.width - fixed) / flexible) : 0;
  for (const auto& sub : view->subviews()) {
    const Rule* r = ruleOf(sub.get());
    if (r == nullptr) continue;
    cursor += value(r->left);
    double width = given(r->width) ? value(r->width) : share;
    double y = value(r->top);
    // Without a height the child is stretched to the row, not kept at its measured height: a row
    // of 40 with top 5 and bottom 5 gives 30.
    double height = given(r->height) ? value(r->height) : frame.size.height - y - value(r->bottom);
    place(sub.get(), makeRect(cursor, y, width, std::max(0.0, height)));
    cursor += width + value(r->right);
  }
}

// Must run again after a constraint's constant changes for the frames to follow. Measuring goes
// first, because place reads the stored sizes while it changes the frames.
void Layout::layoutSubtree() {
  View* content = window_->contentView();
  if (content == nullptr) return;
  Size size = measure(content);
  // The layout's width replaces the measured one, even where the content view gives its own; the
  // height stays as measured.
  size.width = width_;
  contentSize_ = size;
  place(content, Rect{Point{}, size});
}

}  // namespace lq
