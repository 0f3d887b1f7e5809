// The form's container view, which paints its own background on old systems.
#pragma once

#include "platform/ui/View.h"

namespace lq {

class LQAddViewMacWidget : public View {
 public:
  std::string className() const override { return "LQAddViewMacWidget"; }

  // On 10.11 and older fills exactly the dirty rectangle with opaque grey
  // 242/255 before the base draws; on any newer system (any major version
  // other than 10 included) it paints nothing of its own. The version is
  // asked of the process information at each drawing.
  void drawRect(const Rect& dirtyRect, GraphicsContext& context) override;

  // The old generation of systems: major version 10, minor below 12. An
  // unknown version counts as current. The controller's margins and
  // appearances follow the same rule.
  static bool systemIsOldVersion();

  static Color backgroundColor() {
    return Color::colorWithCalibratedRed_green_blue_alpha(242.0 / 255, 242.0 / 255, 242.0 / 255, 1.0);
  }
};

}  // namespace lq
