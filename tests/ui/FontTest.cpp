// Fonts resolve through the font configuration when first read: an installed
// name (family or PostScript) is kept, a missing one falls back to the system
// font, whose name is an installed family rather than the generic alias.
// The test machines have the DejaVu fonts (fonts-dejavu-core).
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Style.h"

namespace {

TEST(Fonts, AnInstalledNameIsKeptAndAMissingOneFallsBackToTheSystemFont) {
  const lq::Font system = lq::Font::systemFontOfSize(13);
  const std::string systemName = system.name;
  EXPECT_FALSE(system.isFallback());
  EXPECT_NE(systemName, "sans-serif") << "the font configuration names the family it matched";

  struct Case {
    std::string requested;
    bool installed;
  };
  const Case cases[] = {
      {"DejaVu Sans", true},      // a family name
      {"DejaVuSans-Bold", true},  // a PostScript name
      {"HelveticaNeue-Light", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    lq::Font font = lq::Font::fontWithName_size(c.requested, 15);
    EXPECT_EQ(font.isFallback(), !c.installed);
    EXPECT_EQ(static_cast<const std::string&>(font.name), c.installed ? c.requested : systemName);
    EXPECT_EQ(font.requestedName, c.requested) << "the choice stays visible";
    EXPECT_EQ(font.pointSize, 15);
  }
}

}  // namespace
