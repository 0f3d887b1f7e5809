// The form's container view, which paints its own background on old systems.
#pragma once

#include "platform/ui/View.h"

namespace lq {

class LQAddViewMacWidget : public View {
 public:
  std::string className() const override { return "LQAddViewMacWidget"; }
};

}  // namespace lq
