// Colours, fonts, attributed strings and appearance names of the control model.
#pragma once

#include <optional>
#include <string>

namespace lq {

// Appearance names a view can be given; a host maps them to its own look.
inline constexpr const char* AppearanceNameAqua = "Aqua";
inline constexpr const char* AppearanceNameVibrantLight = "VibrantLight";

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static Color colorWithCalibratedRed_green_blue_alpha(double red, double green, double blue, double alpha) {
    return Color{red, green, blue, alpha};
  }
  static Color blackColor() { return Color{0, 0, 0, 1}; }
  static Color lightGrayColor() { return Color{2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1}; }
  static Color whiteColor() { return Color{1, 1, 1, 1}; }
  friend bool operator==(const Color&, const Color&) = default;
};

// A font by name and point size. A name that no installed font carries falls
// back to the system font at the same size; the requested name is kept so the
// choice stays visible.
struct Font {
  std::string name;           // the font actually used
  std::string requestedName;  // what the caller asked for
  double pointSize = 0;
  bool isFallback = false;

  static Font fontWithName_size(const std::string& name, double size);
  static Font systemFontOfSize(double size);
  static double systemFontSize() { return 13; }
  friend bool operator==(const Font&, const Font&) = default;
};

// Text with the two attributes the form uses: a foreground colour and a font.
struct AttributedString {
  std::string string;
  std::optional<Color> foregroundColor;
  std::optional<Font> font;
  friend bool operator==(const AttributedString&, const AttributedString&) = default;
};

}  // namespace lq
