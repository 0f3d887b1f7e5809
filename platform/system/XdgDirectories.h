// The per-user base directories of the XDG base directory convention, where
// the shared defaults suite and the shared store live.
#pragma once

#include <filesystem>
#include <optional>

namespace lq {

// ${XDG_CONFIG_HOME}, or ${HOME}/.config when that variable is unset, empty
// or relative (the convention says to ignore a relative value). HOME falls back
// to the password database. Nothing when no home can be found at all.
std::optional<std::filesystem::path> xdgConfigHome();

// ${XDG_DATA_HOME}, or ${HOME}/.local/share, by the same rules.
std::optional<std::filesystem::path> xdgDataHome();

// ${XDG_STATE_HOME}, or ${HOME}/.local/state, by the same rules: what a
// program keeps between runs that is not worth a backup.
std::optional<std::filesystem::path> xdgStateHome();

}  // namespace lq
