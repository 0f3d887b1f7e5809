// How the control model's styles look in Qt: colours, fonts, appearances,
// segment images and the small style sheet that keeps the form compact.
#pragma once

#include <filesystem>
#include <string>

#include <QColor>
#include <QFont>
#include <QIcon>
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

// The style sheet of the window: flat, compact fields and buttons in the
// colours of the system's palette, with a visible mark on the control that
// has the keyboard focus. Set it again when the palette changes.
QString formStyleSheet();

}  // namespace lq::gui
