// Implements the form container's drawing: an opaque grey background on old systems only.
#include "widget/presentation/LQAddViewMacWidget.h"

#include "platform/system/ProcessInfo.h"

namespace lq {

bool LQAddViewMacWidget::systemIsOldVersion() {
  auto version = ProcessInfo::processInfo().operatingSystemVersion();
  return version && version->majorVersion == 10 && version->minorVersion < 12;
}

void LQAddViewMacWidget::drawRect(const Rect& dirtyRect, GraphicsContext& context) {
  if (systemIsOldVersion()) {
    context.setFillColor(backgroundColor());
    context.fillRect(dirtyRect);
  }
  View::drawRect(dirtyRect, context);
}

}  // namespace lq
