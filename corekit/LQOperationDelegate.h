// What the core kit's controllers report to whoever asked for an operation.
#pragma once

#include <string>

namespace lq {

// Called by LQTransactionController (and any controller given a delegate) on
// the thread that ran the operation — for a create operation, the save
// context's private queue. Exactly one of the two is called per create
// operation. `object` is the reporting controller, for identity only.
class LQOperationDelegate {
 public:
  virtual ~LQOperationDelegate() = default;

  // The operation succeeded; for a create operation its records are already
  // in the parent of the controller's context.
  virtual void operationfinishedSuccessfully(const void* object) = 0;
  // The operation failed and left nothing behind; `problem` says why.
  virtual void operation_finishedWithProblem(const void* object, const std::string& problem) = 0;
};

}  // namespace lq
