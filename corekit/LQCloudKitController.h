// The core kit's cloud synchronisation manager. This platform has no cloud
// sync: what remains is the flag that switches updates off while the main
// application runs.
#pragma once

#include <atomic>

namespace lq {

class LQCloudKitController {
 public:
  static LQCloudKitController& sharedManager();

  // Any thread. Starts false (updates on); stays as last set.
  void setUpdatesDisabled(bool disabled);
  bool updatesDisabled() const;

 private:
  LQCloudKitController() = default;
  std::atomic<bool> updatesDisabled_{false};
};

}  // namespace lq
