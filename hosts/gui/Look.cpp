// Colours, fonts, appearance backgrounds, segment images and the form's style sheet for the desktop host.
#include "hosts/gui/Look.h"

#include <cmath>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSvgRenderer>

namespace lq::gui {

namespace {

// Style suffixes of font names and the weights they stand for.
struct StyleSuffix {
  // Carries its hyphen, which keeps "-Light" from matching a name that ends in "-UltraLight". No
  // entry is the tail of another, so the order of the table does not matter; an addition should
  // keep it so.
  const char* suffix;
  QFont::Weight weight;
};
constexpr StyleSuffix styleSuffixes[] = {
    {"-UltraLight", QFont::ExtraLight}, {"-Thin", QFont::Thin}, {"-Light", QFont::Light},
    {"-Medium", QFont::Medium},         {"-Bold", QFont::Bold}, {"-Regular", QFont::Normal},
};

// Gives a null pixmap when there is no usable image, which the callers test for. An SVG that
// exists but does not parse ends the search there; the PNG is tried when no SVG exists.
QPixmap renderImage(const std::filesystem::path& bundleDirectory, const std::string& name, int size) {
  std::filesystem::path base = bundleDirectory / "images" / name;
  std::filesystem::path svg = base;
  svg += ".svg";
  QPixmap pixmap(size, size);
  // A new pixmap's pixels are uninitialized, and the SVG paints just its own shapes. What it
  // leaves bare must be transparent, since segmentIcon tints by alpha.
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
    // Keeps the proportions, so the result can be smaller than the square: a 40 by 20 image at
    // size 16 becomes 16 by 8.
    if (!loaded.isNull()) return loaded.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return {};
}

// The desktop portal's Settings interface and the preference in it.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Judges a palette by contrast rather than by a name: text lighter than its window means dark. For
// darkPalette the lightness is about 46 for the window against 232 for the text. Equal values
// count as light.
bool isDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QPalette darkPalette() {
  QPalette dark;
  const QColor text(232, 232, 232);
  const QColor dimmed(140, 140, 145);
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, QColor(30, 30, 32));
  dark.setColor(QPalette::AlternateBase, QColor(55, 55, 60));
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::PlaceholderText, dimmed);
  dark.setColor(QPalette::Button, QColor(60, 60, 64));
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::BrightText, Qt::white);
  dark.setColor(QPalette::Light, QColor(90, 90, 95));
  dark.setColor(QPalette::Midlight, QColor(75, 75, 80));
  dark.setColor(QPalette::Mid, QColor(100, 100, 106));
  dark.setColor(QPalette::Dark, QColor(25, 25, 28));
  dark.setColor(QPalette::Shadow, Qt::black);
  dark.setColor(QPalette::Highlight, QColor(42, 110, 205));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::Link, QColor(110, 170, 255));
  dark.setColor(QPalette::LinkVisited, QColor(170, 140, 255));
  dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
  dark.setColor(QPalette::ToolTipText, text);
  // setColor without a group sets the role for all groups, the disabled one too, so this has to
  // come after the calls above or they would overwrite the dimmed text.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(QPalette::Disabled, role, dimmed);
  return dark;
}

}  // namespace

// Unwraps to any depth, so one function serves all the callers: a reply to Read takes two passes,
// one to ReadOne takes one, and settingChanged hands in a value it has already unwrapped.
ColorScheme colorSchemeFromValue(const QVariant& value) {
  QVariant inner = value;
  // Read answers a variant in a variant; ReadOne and the signal one.
  while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
    inner = inner.value<QDBusVariant>().variant();
  // The type has to match exactly: a signed 1 or a string "1" is no preference, as is an invalid
  // variant.
  if (inner.userType() != QMetaType::UInt) return ColorScheme::NoPreference;
  switch (inner.toUInt()) {
    case 1:
      return ColorScheme::Dark;
    case 2:
      return ColorScheme::Light;
    default:
      return ColorScheme::NoPreference;
  }
}

// NoPreference has to be tested first. The comparison after it knows just dark and not dark, so it
// would take NoPreference for Light and replace a dark platform theme. With a light platform,
// Light returns `platform` and Dark goes on to darkPalette.
QPalette paletteForScheme(ColorScheme scheme, const QPalette& platform) {
  // A platform theme that already follows the desktop (a dark scheme of its own) knows its colours best.
  if (scheme == ColorScheme::NoPreference || isDark(platform) == (scheme == ColorScheme::Dark)) return platform;
  if (scheme == ColorScheme::Dark) return darkPalette();
  return QApplication::style()->standardPalette();
}

// Needs a QApplication. The platform's palette is kept here, before apply first replaces the
// application's, so that later choices compare with the theme's own colours and not with ones set
// by this class. The signal and the watcher are connected before the first read, so a change made
// after the portal's answer still arrives.
DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent), platform_(QApplication::palette()) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus the scheme stays NoPreference and the palette is left alone.
  if (!bus.isConnected()) return;
  // QtDBus looks the slot up by its signature as written, so it must be the normalized one.
  const QByteArray slot = QMetaObject::normalizedSignature(SLOT(settingChanged(QString, QString, QDBusVariant)));
  // Every sender's signal reaches the slot, which takes only the owner's (below).
  // QtDBus registers its own types (QDBusVariant) on their first use, and
  // until then finds no slot that takes one.
  (void)QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusVariant>());
  bus.connect(QString(), portalPath, settingsInterface, QStringLiteral("SettingChanged"), this, slot.constData());
  // A portal that starts (or starts again) after the window may answer otherwise.
  auto* watcher = new QDBusServiceWatcher(portalService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            // When the portal goes away the new owner is empty, which makes settingChanged drop
            // signals until a portal owns the name again. The last scheme stays in force
            // meanwhile.
            owner_ = owner;
            if (!owner.isEmpty()) read(QStringLiteral("ReadOne"));
          });
  read(QStringLiteral("ReadOne"));
}

// Returns at once; the answer comes to readReply through the event loop. The call to Read gets no
// failure slot, so the fallback runs once and cannot loop.
void DesktopColorScheme::read(const QString& method) {
  QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
  call << appearanceGroup << colorSchemeKey;
  // Portals before ReadOne have only Read, which answers the same, wrapped once more.
  const char* failed = method == QLatin1String("ReadOne") ? SLOT(readOneFailed(QDBusError)) : nullptr;
  QDBusConnection::sessionBus().callWithCallback(call, this, SLOT(readReply(QDBusMessage)), failed);
}

void DesktopColorScheme::readReply(const QDBusMessage& reply) {
  // The check for arguments guards constFirst below, which must not be called on an empty list.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  // Signals carry their sender's unique name (of the form ":1.42"), not the portal's well-known
  // one, so this is the name settingChanged has to compare with.
  owner_ = reply.service();  // the unique name that answered for the portal
  apply(colorSchemeFromValue(reply.arguments().constFirst()));
}

void DesktopColorScheme::readOneFailed(const QDBusError& error) {
  // Other errors, such as no portal on the bus, are not retried here; the watcher reads again when
  // a portal starts.
  if (error.type() == QDBusError::UnknownMethod) read(QStringLiteral("Read"));
}

void DesktopColorScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  // Any client may send a signal from the portal's path; only the portal's owner speaks for the desktop.
  if (!calledFromDBus() || owner_.isEmpty() || message().service() != owner_) return;
  // The portal sends this signal for its other settings too.
  if (group != appearanceGroup || key != colorSchemeKey) return;
  apply(colorSchemeFromValue(value.variant()));
}

// Since scheme_ starts as NoPreference, a first answer of no preference leaves the palette
// untouched, while a change from Dark back to it restores platform_. scheme_ is set before the
// palette, and the signal comes last, so whoever reacts to either sees the new scheme.
void DesktopColorScheme::apply(ColorScheme scheme) {
  if (scheme == scheme_) return;
  scheme_ = scheme;
  QApplication::setPalette(paletteForScheme(scheme, platform_));
  emit schemeChanged(scheme);
}

QColor toQColor(const Color& color) {
  // Qt keeps colour components as floats.
  return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                          static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

int toPixels(double length) { return static_cast<int>(std::lround(length)); }

QString toQString(const std::string& text) {
  // The explicit size keeps text with a zero byte in it whole.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromQString(const QString& text) { return text.toUtf8().toStdString(); }

// The weight comes from the requested name and the family from the resolved one. If both are
// "Abc-Light", the result is "Abc" in Light; if the resolved name is a fallback "Other", it is
// "Other", still in Light. A name that is nothing but a suffix is left as it is, so stripping
// cannot empty the family.
QFont toQFont(const Font& font) {
  std::string family = font.name;
  QFont::Weight weight = QFont::Normal;
  for (const StyleSuffix& style : styleSuffixes) {
    std::string suffix = style.suffix;
    if (font.requestedName.size() > suffix.size() && font.requestedName.ends_with(suffix)) weight = style.weight;
    if (family.size() > suffix.size() && family.ends_with(suffix)) family.resize(family.size() - suffix.size());
  }
  QFont result(QString::fromStdString(family));
  // Qt rejects a pixel size of zero or less, so a size of 0.4, which rounds to 0, becomes 1.
  result.setPixelSize(std::max(1, toPixels(font.pointSize)));
  result.setWeight(weight);
  return result;
}

QColor textColorInPalette(const Color& color, const QPalette& palette, QPalette::ColorRole role) {
  if (color == Color::blackColor()) return palette.color(role);
  if (color == Color::lightGrayColor()) return palette.color(QPalette::PlaceholderText);
  return toQColor(color);
}

QColor backgroundForAppearance(const std::string& appearance, bool translucent, const QPalette& palette) {
  QColor window = palette.color(QPalette::Window);
  // darker(106) divides the colour's brightness by 1.06, so 240 becomes about 226. Returning here
  // keeps Aqua opaque whatever `translucent` says.
  if (appearance == AppearanceNameAqua) return window.darker(106);
  // 232 of 255 is about 91 percent opaque.
  if (translucent) window.setAlpha(232);
  return window;
}

QIcon segmentIcon(const std::filesystem::path& bundleDirectory, const std::string& name, bool isTemplate,
                  const QColor& tint, int size) {
  // An empty name would otherwise look for a file called just ".svg" in the images folder.
  if (name.empty()) return {};
  QPixmap pixmap = renderImage(bundleDirectory, name, size);
  if (pixmap.isNull()) return {};
  if (isTemplate) {
    // A template keeps only its shape (alpha) and takes the text colour.
    QPainter painter(&pixmap);
    // SourceIn scales the tint by the alpha already in the pixmap, so soft edges stay soft. The
    // default mode would fill the whole square with the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), tint);
  }
  return QIcon(pixmap);
}

QIcon applicationIcon(const std::filesystem::path& bundleDirectory) {
  QIcon icon;
  // Draws the image anew for each size, so an SVG stays sharp in small places instead of being
  // scaled down from one large pixmap. If no size can be drawn, the icon stays null.
  for (int size : {16, 22, 32, 48, 64}) {
    QPixmap pixmap = renderImage(bundleDirectory, "app-icon", size);
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon;
}

// The focused push button trades padding for border (1 + 12 = 2 + 11 pixels), so its text does not
// move sideways. The default button marks focus in the text colour because its background is
// already the highlight. The lq names are dynamic properties of the widgets; Qt does not restyle a
// widget when such a property changes later, so it must then be polished again or the sheet set
// anew.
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
