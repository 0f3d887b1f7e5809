// The one way the desktop host's widgets act on the widget: a gesture on the
// extension host, after which the window mirrors the model again.
#pragma once

#include <functional>

#include "hosts/extension/ExtensionHost.h"

namespace lq::gui {

class GestureSink {
 public:
  virtual ~GestureSink() = default;
  // Runs `gesture` (a person's action through the extension host), then
  // mirrors the model. Gestures that arrive while mirroring are dropped: they
  // are echoes of the mirroring itself, not a person's doing.
  virtual void perform(const std::function<Outcome(ExtensionHost&)>& gesture) = 0;
  virtual ExtensionHost& host() = 0;
  virtual bool isMirroring() const = 0;
};

}  // namespace lq::gui
