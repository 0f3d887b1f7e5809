// Colours, fonts, attributed strings and appearance names of the control model.
#pragma once

#include <optional>
#include <string>
#include <utility>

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

// The installed font a Font uses. It is looked up through the font
// configuration the first time something reads it, which only a host that
// draws does: styling the form, or running it without a screen, never loads
// the configuration. A name that no installed font carries resolves to the
// system font.
class FontName {
 public:
  FontName() = default;
  // `requested` empty: the system font.
  explicit FontName(std::string requested) : requested_(std::move(requested)) {}
  const std::string& resolved() const;
  // Implicit: code that reads a font's name as a string reads it as before.
  operator const std::string&() const { return resolved(); }
  bool isFallback() const;
  friend bool operator==(const FontName&, const FontName&) = default;

 private:
  std::string requested_;
};

// A font by name and point size. A name that no installed font carries falls
// back to the system font at the same size; the requested name is kept so the
// choice stays visible.
struct Font {
  FontName name;              // the font actually used
  std::string requestedName;  // what the caller asked for; empty for the system font
  double pointSize = 0;
  bool isFallback() const { return name.isFallback(); }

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
