// A layout constraint: the layout decides what it sizes; code changes only its constant.
#pragma once

#include <string>

#include "platform/ui/Object.h"

namespace lq {

class LayoutConstraint : public Object {
 public:
  std::string className() const override { return "LayoutConstraint"; }

  double constant() const { return constant_; }
  void setConstant(double constant) {
    if (constant_ == constant) return;
    constant_ = constant;
    didChange("constant");
  }

 private:
  double constant_ = 0;
};

}  // namespace lq
