// The suggestion combo boxes' cell: inline completion from the list.
#pragma once

#include "platform/ui/TextField.h"

namespace lq {

class LQMacComboBoxCell : public ComboBoxCell {
 public:
  std::string className() const override { return "LQMacComboBoxCell"; }
};

}  // namespace lq
