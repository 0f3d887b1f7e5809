// Implements the form container's drawing: an opaque grey background on old systems only.
#include "presentation/LQAddViewMacWidget.h"

#include "platform/system/ProcessInfo.h"

namespace lq {

void LQAddViewMacWidget::drawRect(const Rect& dirtyRect, GraphicsContext& context) {
  // The same rule as the controller's, evaluated here: the view does not ask the controller.
  auto version = ProcessInfo::processInfo().operatingSystemVersion();
  if (version && version->majorVersion == 10 && version->minorVersion < 12) {
    context.setFillColor(backgroundColor());
    context.fillRect(dirtyRect);
  }
  View::drawRect(dirtyRect, context);
}

}  // namespace lq
