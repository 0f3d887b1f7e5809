// How the control model's styles look in Qt: colours, fonts, appearances,
// segment images and the small style sheet that keeps the form compact.
#pragma once

#include <filesystem>
#include <string>

#include <QColor>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPalette>
#include <QString>

#include "platform/ui/Style.h"

namespace lq::gui {

QColor toQColor(const Color& color);
// A model length in whole pixels, to the nearest (halves up: lengths are not negative).
int toPixels(double length);
QString toQString(const std::string& text);
std::string fromQString(const QString& text);

// A model font as a Qt font. Model points are screen pixels, as on the desktop
// the widget was drawn for, so sizes are pixel sizes. A style suffix of the
// requested name ("-Light") gives the weight, also for the fallback face.
QFont toQFont(const Font& font);

// A text colour of the model in the system's palette. The model's black and
// light grey are the standard text and placeholder colours of the light look
// the widget was drawn for; they become `role` and the placeholder colour of
// `palette`, so text stays readable under a dark palette. Other colours stay.
QColor textColorInPalette(const Color& color, const QPalette& palette, QPalette::ColorRole role);

// The window's background for an appearance, from the system's palette: the
// vibrant look is the window colour, slightly translucent where the platform
// can show translucency; Aqua is a shade darker and opaque.
QColor backgroundForAppearance(const std::string& appearance, bool translucent, const QPalette& palette);

// A segment image by name from the bundle's images/ folder (SVG, then PNG), at
// `size` pixels. A template image is drawn in `tint`, keeping only its shape.
// An unknown name gives a null icon.
QIcon segmentIcon(const std::filesystem::path& bundleDirectory, const std::string& name, bool isTemplate,
                  const QColor& tint, int size);

// The application's icon, from the bundle's images/ folder; null when missing.
QIcon applicationIcon(const std::filesystem::path& bundleDirectory);

// The desktop's colour-scheme preference, as the desktop portal publishes it
// (the values of org.freedesktop.appearance color-scheme).
enum class ColorScheme { NoPreference = 0, Dark = 1, Light = 2 };

// The preference a portal's value stands for (a number, possibly wrapped in
// variants); an unknown value or type is no preference.
ColorScheme colorSchemeFromValue(const QVariant& value);

// The palette for `scheme`: the platform theme's own when it matches (or
// there is no preference), else the host's dark or light palette.
QPalette paletteForScheme(ColorScheme scheme, const QPalette& platform);

// Follows the desktop's colour-scheme preference as GNOME, KDE and others
// publish it, through the desktop portal's Settings interface on the session
// bus: it reads the preference when it starts and whenever the portal
// starts, then takes each SettingChanged of that key from the portal's owner
// (no other sender's), and sets the application's palette to match, so a
// change shows at once. Without a portal or a preference, the platform
// theme's palette stays. Contract: the palette it sets is the application's
// (QApplication::setPalette); it never blocks on the bus.
class DesktopColorScheme : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  explicit DesktopColorScheme(QObject* parent = nullptr);
  ColorScheme scheme() const { return scheme_; }

 signals:
  // The preference changed and the application's palette with it.
  void schemeChanged(lq::gui::ColorScheme scheme);

 public slots:
  // The portal's signal; QtDBus delivers signals to public slots only.
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private slots:
  void readReply(const QDBusMessage& reply);
  void readOneFailed(const QDBusError& error);

 private:
  void read(const QString& method);
  void apply(ColorScheme scheme);
  QPalette platform_;
  ColorScheme scheme_ = ColorScheme::NoPreference;
  QString owner_;  // the unique name that owns the portal's name, once it has answered
};

// The style sheet of the window: flat, compact fields and buttons in the
// colours of the system's palette, with a visible mark on the control that
// has the keyboard focus. Set it again when the palette changes.
QString formStyleSheet();

}  // namespace lq::gui
