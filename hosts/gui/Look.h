// How the control model's styles look in Qt: colours, fonts, appearances,
// segment images and the small style sheet that keeps the form compact.
#pragma once

#include <filesystem>
#include <string>

#include <QColor>
#include <QFont>
#include <QIcon>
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

// The window's background for an appearance: the vibrant light look is a light,
// slightly translucent fill (opaque where the platform cannot show translucency);
// Aqua is the opaque window grey.
QColor backgroundForAppearance(const std::string& appearance, bool translucent);

// A segment image by name from the bundle's images/ folder (SVG, then PNG), at
// `size` pixels. A template image is drawn in `tint`, keeping only its shape.
// An unknown name gives a null icon.
QIcon segmentIcon(const std::filesystem::path& bundleDirectory, const std::string& name, bool isTemplate,
                  const QColor& tint, int size);

// The application's icon, from the bundle's images/ folder; null when missing.
QIcon applicationIcon(const std::filesystem::path& bundleDirectory);

// The style sheet of the window: flat, compact fields and buttons.
QString formStyleSheet();

}  // namespace lq::gui
