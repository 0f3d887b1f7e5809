// The widget's loading, appearing, opening and collapsing, through the headless host.
#include <gtest/gtest.h>

#include "tests/widget_support/WidgetTestSupport.h"

namespace lq {
namespace {

using test::WidgetTest;

TEST_F(WidgetTest, FixtureStartsTheRealControllerOnTheSeededStore) {
  startWidget();
  EXPECT_EQ(widget().className(), "TodayViewController");
  EXPECT_EQ(sql("SELECT count(*) FROM Account;"), "5");
}

}  // namespace
}  // namespace lq
