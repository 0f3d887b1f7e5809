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
constexpr StyleSuffix styleSuffixes[] = {
    {"-UltraLight", QFont::ExtraLight}, {"-Thin", QFont::Thin}, {"-Light", QFont::Light},
    {"-Medium", QFont::Medium},         {"-Bold", QFont::Bold}, {"-Regular", QFont::Normal},
};

QPixmap renderImage(const std::filesystem::path& bundleDirectory, const std::string& name, int size) {
  std::filesystem::path base = bundleDirectory / "images" / name;
  std::filesystem::path svg = base;
  svg += ".svg";
  QPixmap pixmap(size, size);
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
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromQString(const QString& text) { return text.toUtf8().toStdString(); }

QFont toQFont(const Font& font) {
  std::string family = font.name;
  QFont::Weight weight = QFont::Normal;
  for (const StyleSuffix& style : styleSuffixes) {
    std::string suffix = style.suffix;
    if (font.requestedName.size() > suffix.size() && font.requestedName.ends_with(suffix)) weight = style.weight;
    if (family.size() > suffix.size() && family.ends_with(suffix)) family.resize(family.size() - suffix.size());
  }
  QFont result(QString::fromStdString(family));
  result.setPixelSize(std::max(1, toPixels(font.pointSize)));
  result.setWeight(weight);
  return result;
}

QColor backgroundForAppearance(const std::string& appearance, bool translucent) {
  if (appearance == AppearanceNameAqua) return QColor(236, 236, 236);
  return translucent ? QColor(247, 247, 249, 232) : QColor(247, 247, 249);
}

QIcon segmentIcon(const std::filesystem::path& bundleDirectory, const std::string& name, bool isTemplate,
                  const QColor& tint, int size) {
  if (name.empty()) return {};
  QPixmap pixmap = renderImage(bundleDirectory, name, size);
  if (pixmap.isNull()) return {};
  if (isTemplate) {
    // A template keeps only its shape (alpha) and takes the text colour.
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), tint);
  }
  return QIcon(pixmap);
}

QIcon applicationIcon(const std::filesystem::path& bundleDirectory) {
  QIcon icon;
  for (int size : {16, 22, 32, 48, 64}) {
    QPixmap pixmap = renderImage(bundleDirectory, "app-icon", size);
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon;
}

QString formStyleSheet() {
  return QStringLiteral(
      "QLineEdit { border: 1px solid #c6c6cb; border-radius: 4px; background: #ffffff; padding: 0px 5px;"
      "  selection-background-color: #b4d5fe; selection-color: #000000; }"
      "QLineEdit:focus { border: 1px solid #5b9be6; }"
      "QLineEdit:disabled { background: #f2f2f2; }"
      "QLabel { background: transparent; }"
      "QPushButton { border: 1px solid #c2c2c7; border-radius: 5px; padding: 0px 12px;"
      "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #f1f1f3); }"
      "QPushButton:pressed { background: #e2e2e6; }"
      "QPushButton:disabled { color: #a9a9ad; border-color: #d9d9dc; background: #f6f6f7; }"
      "QPushButton[lqDefault=\"true\"]:enabled { background: #2f7be0; border-color: #2a6cc6; color: #ffffff; }"
      "QPushButton[lqDefault=\"true\"]:enabled:pressed { background: #2767be; }"
      "QPushButton[lqLink=\"true\"] { border: none; background: transparent; color: #2f6fc4; padding: 0px; text-align: "
      "left; }"
      "QPushButton[lqLink=\"true\"]:pressed { color: #1d4f93; }"
      "QToolButton[lqSegment=\"true\"] { border: 1px solid #c2c2c7; background: #ffffff; padding: 0px; }"
      "QToolButton[lqSegment=\"true\"]:checked { background: #dcdce1; }"
      "QToolButton[lqSegment=\"true\"][lqFirst=\"true\"] { border-top-left-radius: 5px; border-bottom-left-radius: "
      "5px; }"
      "QToolButton[lqSegment=\"true\"][lqLast=\"true\"] { border-top-right-radius: 5px; border-bottom-right-radius: "
      "5px; }"
      "QToolButton[lqArrow=\"true\"] { border: 1px solid #c6c6cb; border-left: none; border-top-right-radius: 4px;"
      "  border-bottom-right-radius: 4px; background: #f4f4f6; padding: 0px; }"
      "QPushButton[lqChip=\"true\"] { border: 1px solid #c9d7ec; border-radius: 10px; padding: 0px 9px;"
      "  background: #eaf1fb; color: #1f3f6a; }"
      "QPushButton[lqChip=\"true\"]:pressed { background: #d2e2f7; }");
}

}  // namespace lq::gui
