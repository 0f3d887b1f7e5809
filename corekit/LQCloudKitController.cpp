// Implements the cloud-updates flag of the core kit's synchronisation manager.
#include "corekit/LQCloudKitController.h"

namespace lq {

LQCloudKitController& LQCloudKitController::sharedManager() {
  static LQCloudKitController manager;
  return manager;
}

void LQCloudKitController::setUpdatesDisabled(bool disabled) { updatesDisabled_.store(disabled); }

bool LQCloudKitController::updatesDisabled() const { return updatesDisabled_.load(); }

}  // namespace lq
