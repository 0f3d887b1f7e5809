// The layout loader: a table of broken layouts, each failing with its own
// message, and the widget's own layout loading whole and compact.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lq/Identifiers.h"
#include "platform/ui/Layout.h"
#include "tests/support/TestWidgetController.h"
#include "tests/support/WidgetStandIns.h"

namespace lq {
namespace {

// Owner for the small layouts. Its two outlets and one action are the names a layout may connect
// to, so a patch that misspells one must be refused, and one that leaves "field" unconnected must
// fail as well.
class SmallController : public ViewController {
 public:
  SmallController() {
    // The template argument sets which class the outlet accepts: WrongOutletClass puts a Button
    // where a TextField is declared and expects a refusal. The address of the member is handed
    // over, so the controller has to stay where it is while a layout may still write to it.
    declareOutlet<TextField>("field", &field);
    declareOutlet<LayoutConstraint>("height", &height);
    declareAction("go", [this](Control*) { ++went; });
  }
  TextField* field = nullptr;
  LayoutConstraint* height = nullptr;
  int went = 0;
};

// A valid small layout; each case below patches it.
nlohmann::json baseLayout() {
  // "height" is both the outlet of the constraint and the name the first field refers to, so
  // misspelling the reference breaks the lookup. The tags 0 and 1 differ on purpose: the tag cases
  // make them collide by patching only the second field.
  return nlohmann::json::parse(R"({
    "constraints": [{"outlet": "height", "constant": 20}],
    "view": {"stack": "vertical", "subviews": [
      {"class": "TextField", "outlet": "field", "tag": 0, "action": "go", "height": "height"},
      {"class": "TextField", "id": "other", "tag": 1}
    ]}})");
}

struct BrokenLayout {
  const char* name;
  // A JSON pointer. It may name a key the base layout lacks, such as the second field's "outlet",
  // which the assignment then creates, or a whole subview, which is replaced.
  const char* pointer;  // where to put the patch
  // Null is taken as "remove the key", so a case cannot put a literal null into the layout.
  nlohmann::json value;
  // Searched for inside the error, so a fragment is enough: "tag 0 of 'other'" also matches a
  // longer sentence.
  const char* message;  // expected part of the error
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BrokenLayout& c, std::ostream* out) { *out << c.name; }

class LoaderErrors : public ::testing::TestWithParam<BrokenLayout> {};

// Each case starts from a fresh base layout and a fresh owner, so one patch cannot affect another.
// The load must both return no layout and name the reason.
TEST_P(LoaderErrors, FailWithAClearMessage) {
  const BrokenLayout& c = GetParam();
  nlohmann::json layout = baseLayout();
  nlohmann::json::json_pointer at(c.pointer);
  // Assigning null would leave the key present with a null value. To make it absent, the parent is
  // looked up and the last part erased: "/view/subviews/1/tag" erases "tag" from the object at
  // "/view/subviews/1".
  if (c.value.is_null())
    layout[at.parent_pointer()].erase(at.back());  // null removes the key
  else
    layout[at] = c.value;
  SmallController owner;
  // The patched tree is turned back into text, so the loader also does its own parsing of the
  // numbers.
  LayoutLoadResult result = loadLayout(layout.dump(), owner, ClassRegistry::shared());
  EXPECT_EQ(result.layout, nullptr);
  EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
}

// Most cases change one value. DefaultTagCounts removes the tag of 'other', which then counts as 0
// and collides with 'field'. For the ranges, 9223372036854775808.0 is 2^63, one more than the
// largest signed 64-bit integer, and a double holds it exactly. The state 3e9 would fit 64 bits
// but exceeds 2147483647, the largest signed 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderErrors,
    ::testing::Values(
        BrokenLayout{"UnknownOutlet", "/view/subviews/1/outlet", "feild",
                     "/view/subviews/1/outlet: unknown outlet 'feild'"},
        BrokenLayout{"OutletTwice", "/view/subviews/1/outlet", "field", "outlet 'field' is connected twice"},
        BrokenLayout{"MissingOutlet", "/view/subviews/0/outlet", nullptr, "outlets not connected: field"},
        BrokenLayout{"WrongOutletClass", "/view/subviews/0/class", "Button",
                     "outlet 'field' cannot take an object of class Button"},
        BrokenLayout{"UnknownAction", "/view/subviews/0/action", "og", "/view/subviews/0/action: unknown action 'og'"},
        BrokenLayout{"DuplicateTextTag", "/view/subviews/1/tag", 0, "tag 0 of 'other' is already the tag of 'field'"},
        BrokenLayout{"DefaultTagCounts", "/view/subviews/1/tag", nullptr, "tag 0 of 'other'"},
        BrokenLayout{"UnknownClass", "/view/subviews/1/class", "Slider", "unknown class 'Slider'"},
        BrokenLayout{"UnknownConstraint", "/view/subviews/0/height", "hieght", "no constraint named 'hieght'"},
        BrokenLayout{
            "DelegateOnButton", "/view/subviews/1", {{"class", "Button"}, {"delegate", "owner"}}, "takes no delegate"},
        BrokenLayout{"WrongType", "/view/subviews/1/tag", "one", "malformed layout"},
        // Numbers no integer holds are refused, never converted.
        BrokenLayout{"HugeTag", "/view/subviews/1/tag", 6.7e121, "does not fit the integer"},
        BrokenLayout{"TagJustPastTheRange", "/view/subviews/1/tag", 9223372036854775808.0, "does not fit the integer"},
        BrokenLayout{"HugeNegativeTag", "/view/subviews/1/tag", -1e300, "does not fit the integer"},
        BrokenLayout{
            "HugeState", "/view/subviews/1", {{"class", "Button"}, {"state", 3e9}}, "does not fit the integer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutLoader, LabelsAndPopUpsFollowTheirOwnTagRules) {
  nlohmann::json layout = baseLayout();
  // A label may keep the default tag; two pop-ups may not share one, whatever the text fields use.
  layout["/view/subviews/1/editable"_json_pointer] = false;
  // Without its tag, 'other' falls back to 0, the tag 'field' has. DefaultTagCounts shows this
  // failing for an editable field, so it is the "editable" patch above that lets the layout load.
  layout["/view/subviews/1"_json_pointer].erase("tag");
  SmallController owner;
  EXPECT_NE(loadLayout(layout.dump(), owner, ClassRegistry::shared()).layout, nullptr);

  // Indexes 2 and 3 each lie just past the end of the array, so the assignments append without
  // leaving null entries between.
  layout["/view/subviews/2"_json_pointer] = {{"class", "PopUpButton"}, {"id", "a"}, {"tag", 1}};
  layout["/view/subviews/3"_json_pointer] = {{"class", "PopUpButton"}, {"id", "b"}, {"tag", 1}};
  // A second owner, because the first one's outlets were already connected by the load above.
  SmallController again;
  LayoutLoadResult result = loadLayout(layout.dump(), again, ClassRegistry::shared());
  EXPECT_NE(result.error.find("tag 1 of 'b' is already the tag of 'a'"), std::string::npos) << result.error;
}

// The members the widget's own layout does not use still take effect.
TEST(LayoutLoader, MembersTheWidgetLayoutLeavesOutTakeEffect) {
  nlohmann::json layout = baseLayout();
  layout["/view/subviews/1/placeholder"_json_pointer] = "Amount";
  // The inner braces become a JSON array, not an object, because their elements are plain strings
  // and not key and value pairs.
  layout["/view/subviews/2"_json_pointer] = {{"class", "PopUpButton"}, {"id", "menu"}, {"items", {"EUR", "USD"}}};
  layout["/view/subviews/3"_json_pointer] = {{"class", "DatePicker"}, {"id", "date"}, {"datePickerElements", 224}};
  layout["/view/subviews/4"_json_pointer] = {
      {"class", "ComboBox"}, {"id", "box"}, {"tag", 2}, {"items", {"Lunch", "Train"}}, {"frame", {0, 0, 80, 22}}};
  SmallController owner;
  LayoutLoadResult result = loadLayout(layout.dump(), owner, ClassRegistry::shared());
  ASSERT_NE(result.layout, nullptr) << result.error;
  Window& window = result.layout->window();
  auto* other = dynamic_cast<TextField*>(window.viewWithIdentifier("other"));
  // ASSERT and not EXPECT, since the next line dereferences the optional.
  ASSERT_TRUE(other->cell()->placeholderAttributedString().has_value());
  EXPECT_EQ(other->cell()->placeholderAttributedString()->string, "Amount");
  EXPECT_EQ(dynamic_cast<PopUpButton*>(window.viewWithIdentifier("menu"))->itemTitles(),
            (std::vector<std::string>{"EUR", "USD"}));
  EXPECT_EQ(dynamic_cast<DatePicker*>(window.viewWithIdentifier("date"))->datePickerElements(), 224u);
  auto* box = dynamic_cast<ComboBox*>(window.viewWithIdentifier("box"));
  EXPECT_EQ(box->objectValues(), (std::vector<std::string>{"Lunch", "Train"}));
  EXPECT_EQ(box->frame().size.height, 22) << "a view's own frame gives its height in a stack";
}

TEST(LayoutLoader, TheWidgetLayoutConnectsEveryOutletAndCollapsesByConstants) {
  ClassRegistry registry;
  registerWidgetStandIns(registry);
  TestWidgetController controller;
  LayoutLoadResult result = loadLayoutFile(
      std::string(LQ_TEST_SOURCE_DIR) + "/../resources/TodayViewController.layout.json", controller, registry);
  ASSERT_NE(result.layout, nullptr) << result.error;
  Layout& layout = *result.layout;
  // An exact count: adding or removing a constraint in the layout file means changing this number
  // too.
  EXPECT_EQ(layout.constraints().size(), 36u);
  for (const auto& name : widgetControlOutletNames()) EXPECT_NE(controller.outlet(name), nullptr) << name;
  // The class names show that the registered subclasses were created, which a cast to ComboBox
  // alone would not tell.
  EXPECT_EQ(controller.outlet("descriptionComboBox")->className(), "LQMacAddComboBox");
  EXPECT_EQ(dynamic_cast<ComboBox*>(controller.outlet("descriptionComboBox"))->comboCell()->className(),
            "LQMacComboBoxCell");
  EXPECT_EQ(controller.outlet("mainView")->className(), "LQAddViewMacWidget");

  // As loaded, every form row is 0 high: the widget is exactly the button area.
  EXPECT_EQ(layout.contentSize().height, 41);

  // Opening the expense rows grows the widget by what they add, and a 0 squeezes a row away.
  auto set = [&](const char* name, double constant) { layout.constraintNamed(name)->setConstant(constant); };
  set("addNewTransactionViewHeightConstraint", 0);
  set("singleAccountViewHeightConstraint", 43);
  set("sourceAmountTextFieldHeightConstraint", 28);
  // The new constants are laid out before any size is read. The content then goes from 41 to 71, a
  // net growth of 30.
  layout.layoutSubtree();
  EXPECT_EQ(layout.contentSize().height, 71);
  View* single = layout.window().viewWithIdentifier("singleAccountView");
  EXPECT_EQ(single->frame().size.height, 43);
  EXPECT_EQ(layout.window().viewWithIdentifier("segmentControl")->frame().size.width, 248)
      << "three segments of 80 need (248 - 8) / 3";
}

}  // namespace
}  // namespace lq
