// Accepted entries that the store has not confirmed yet, kept one small file
// each under ${XDG_STATE_HOME:-~/.local/state}/<app group>/outbox/ so that they
// outlive the process, and a crash, until they are saved or shown again.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "store/SaveRoad.h"

namespace lq::Outbox {

// The outbox directory; nothing when no home can be found.
std::optional<std::filesystem::path> directory();

// Writes `entry` durably (mode 0600, written and synced under a temporary name,
// renamed into place, the directory synced). The file's path, or nothing when
// the entry could not be kept.
std::optional<std::filesystem::path> keep(const AcceptedForm& entry);

// Removes a kept entry once the store has it, or the form shows it again.
void forget(const std::filesystem::path& file);

// Entries that earlier processes kept and never settled. Each is claimed for
// this process first (renamed with its process id), so two widgets never both
// take one; an entry claimed by a process that still runs is left to it.
std::vector<std::pair<AcceptedForm, std::filesystem::path>> claimLeftEntries();

}  // namespace lq::Outbox
