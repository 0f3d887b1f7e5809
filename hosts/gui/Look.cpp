// Colours, fonts, appearance backgrounds, segment images and the form's style sheet for the desktop host.
#include "hosts/gui/Look.h"

#include <cmath>

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace lq::gui {

namespace {

// Style suffixes of font names and the weights they stand for.
struct StyleSuffix {
  const char* suffix;
  QFont::Weight weight;
};
// The hyphen is part of each suffix, so a name ending in "-UltraLight" does not also match
// "-Light", and the order of the entries does not decide which weight it gets.
constexpr StyleSuffix styleSuffixes[] = {
    {"-UltraLight", QFont::ExtraLight}, {"-Thin", QFont::Thin}, {"-Light", QFont::Light},
    {"-Medium", QFont::Medium},         {"-Bold", QFont::Bold}, {"-Regular", QFont::Normal},
};

// Looks for an SVG first and a PNG second, and gives a null pixmap when neither can be used. An
// SVG that exists but does not load ends the search there; the PNG is tried only when there is no
// SVG file.
QPixmap renderImage(const std::filesystem::path& bundleDirectory, const std::string& name, int size) {
  std::filesystem::path base = bundleDirectory / "images" / name;
  std::filesystem::path svg = base;
  // Appending keeps any dot already in the name: "a.b" becomes "a.b.svg", where replacing the
  // extension would give "a.svg".
  svg += ".svg";
  QPixmap pixmap(size, size);
  // A new pixmap's contents are undefined until filled. The transparent fill also gives it the
  // alpha channel that the tinting in segmentIcon relies on.
  pixmap.fill(Qt::transparent);
  if (std::filesystem::exists(svg)) {
    QSvgRenderer renderer(QString::fromStdString(svg.string()));
    if (!renderer.isValid()) return {};
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
  }
  std::filesystem::path png = base;
  png += ".png";
  if (std::filesystem::exists(png)) {
    QPixmap loaded(QString::fromStdString(png.string()));
    // The proportions are kept, so the result can be smaller than the square asked for: a 40 by 20
    // image at size 16 comes out as 16 by 8.
    if (!loaded.isNull()) return loaded.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return {};
}

}  // namespace

QColor toQColor(const Color& color) {
  // Qt keeps colour components as floats.
  return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                          static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

int toPixels(double length) { return static_cast<int>(std::lround(length)); }

QString toQString(const std::string& text) {
  // The length is passed along, so text with a zero byte inside is converted whole instead of
  // ending there.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromQString(const QString& text) { return text.toUtf8().toStdString(); }

// The weight is read from the requested name and the family from the name actually found. A
// request for "Face-Light" that fell back to "Other" gives the family "Other" in the light weight.
// With no known suffix the weight stays normal.
QFont toQFont(const Font& font) {
  std::string family = font.name;
  QFont::Weight weight = QFont::Normal;
  for (const StyleSuffix& style : styleSuffixes) {
    std::string suffix = style.suffix;
    if (font.requestedName.size() > suffix.size() && font.requestedName.ends_with(suffix)) weight = style.weight;
    // The size test leaves a name that is nothing but a suffix as it is, so the family is never
    // cut down to an empty string.
    if (family.size() > suffix.size() && family.ends_with(suffix)) family.resize(family.size() - suffix.size());
  }
  QFont result(QString::fromStdString(family));
  // Qt accepts only pixel sizes above zero, and a size such as 0.3 rounds to 0, hence the lower
  // bound of 1.
  result.setPixelSize(std::max(1, toPixels(font.pointSize)));
  result.setWeight(weight);
  return result;
}

// The model's colour is compared as a whole with the two standard ones, so a dark grey that is
// merely close to black passes through unchanged.
QColor textColorInPalette(const Color& color, const QPalette& palette, QPalette::ColorRole role) {
  if (color == Color::blackColor()) return palette.color(role);
  if (color == Color::lightGrayColor()) return palette.color(QPalette::PlaceholderText);
  return toQColor(color);
}

QColor backgroundForAppearance(const std::string& appearance, bool translucent, const QPalette& palette) {
  QColor window = palette.color(QPalette::Window);
  // Aqua returns before translucency is looked at, which keeps it opaque whatever the caller
  // passes. A factor of 106 divides the brightness by 1.06, so 255 becomes about 240.
  if (appearance == AppearanceNameAqua) return window.darker(106);
  // An alpha of 232 out of 255 is about 91 percent opaque.
  if (translucent) window.setAlpha(232);
  return window;
}

QIcon segmentIcon(const std::filesystem::path& bundleDirectory, const std::string& name, bool isTemplate,
                  const QColor& tint, int size) {
  if (name.empty()) return {};
  QPixmap pixmap = renderImage(bundleDirectory, name, size);
  if (pixmap.isNull()) return {};
  // The painter lives only inside this block, so it has finished with the pixmap before the icon
  // is made from it.
  if (isTemplate) {
    // A template keeps only its shape (alpha) and takes the text colour.
    QPainter painter(&pixmap);
    // SourceIn multiplies the tint by the alpha already in the pixmap: clear pixels stay clear,
    // and a half-transparent edge pixel becomes half-transparent tint, which keeps the outline
    // smooth.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), tint);
  }
  return QIcon(pixmap);
}

QIcon applicationIcon(const std::filesystem::path& bundleDirectory) {
  QIcon icon;
  // Each size is rendered from the file by itself, so small icons are not shrunk from a large one.
  // Sizes that fail are skipped, and the icon stays null if all of them do.
  for (int size : {16, 22, 32, 48, 64}) {
    QPixmap pixmap = renderImage(bundleDirectory, "app-icon", size);
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon;
}

// The bracketed selectors test dynamic properties of the widgets. Qt evaluates them when the style
// is applied, so a property changed later shows only after the style is applied again. Where a
// plain button's focus border grows from 1px to 2px, its side padding shrinks from 12px to 11px;
// both add up to 13px, so the label does not move sideways.
QString formStyleSheet() {
  // palette(...) is resolved when the sheet is set, hence setting it again on a change of palette.
  return QStringLiteral(
      "QLineEdit { border: 1px solid palette(mid); border-radius: 4px; background: palette(base); padding: 0px 5px;"
      "  selection-background-color: palette(highlight); selection-color: palette(highlighted-text); }"
      "QLineEdit:focus { border: 1px solid palette(highlight); }"
      "QLineEdit:disabled { background: palette(window); }"
      "QLabel { background: transparent; }"
      "QPushButton { border: 1px solid palette(mid); border-radius: 5px; padding: 0px 12px;"
      "  background: palette(button); color: palette(button-text); }"
      "QPushButton:focus { border: 2px solid palette(highlight); padding: 0px 11px; }"
      "QPushButton:pressed { background: palette(mid); }"
      "QPushButton:disabled { color: palette(mid); border-color: palette(midlight); background: palette(window); }"
      "QPushButton[lqDefault=\"true\"]:enabled { background: palette(highlight); border-color: palette(dark);"
      "  color: palette(highlighted-text); }"
      "QPushButton[lqDefault=\"true\"]:enabled:focus { border: 2px solid palette(text); }"
      "QPushButton[lqDefault=\"true\"]:enabled:pressed { background: palette(dark); }"
      "QPushButton[lqLink=\"true\"] { border: none; background: transparent; color: palette(link); padding: 0px;"
      "  text-align: left; }"
      "QPushButton[lqLink=\"true\"]:focus { border: none; text-decoration: underline; }"
      "QPushButton[lqLink=\"true\"]:pressed { color: palette(link-visited); }"
      "QPushButton[lqSegment=\"true\"] { border: 1px solid palette(mid); border-radius: 0px; background: palette(base);"
      "  padding: 0px; }"
      "QPushButton[lqSegment=\"true\"]:checked { background: palette(midlight); }"
      "QPushButton[lqSegment=\"true\"]:focus { border: 2px solid palette(highlight); }"
      "QPushButton[lqSegment=\"true\"][lqFirst=\"true\"] { border-top-left-radius: 5px;"
      "  border-bottom-left-radius: 5px; }"
      "QPushButton[lqSegment=\"true\"][lqLast=\"true\"] { border-top-right-radius: 5px;"
      "  border-bottom-right-radius: 5px; }"
      "QToolButton[lqArrow=\"true\"] { border: 1px solid palette(mid); border-left: none; border-top-right-radius: 4px;"
      "  border-bottom-right-radius: 4px; background: palette(button); padding: 0px; }"
      "QPushButton[lqChip=\"true\"] { border: 1px solid palette(mid); border-radius: 10px; padding: 0px 9px;"
      "  background: palette(alternate-base); color: palette(text); }"
      "QPushButton[lqChip=\"true\"]:pressed { background: palette(midlight); }");
}

}  // namespace lq::gui
