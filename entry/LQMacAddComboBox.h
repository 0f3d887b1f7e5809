// The suggestion combo box: primes the field editor on focus and offers touch bar candidates.
#pragma once

#include "platform/ui/TextField.h"

namespace lq {

class LQMacAddComboBox : public ComboBox {
 public:
  std::string className() const override { return "LQMacAddComboBox"; }
};

}  // namespace lq
