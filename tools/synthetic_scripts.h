#pragma once
// The synthetic scripts of tools/synthetic_scripts (embedded at build
// time): the first script, the start-up script with its start function,
// the probes of the binding modules and the screens they enter. Names are
// paths below that folder with '/', but those under Ingame/ take the
// game's '\' ("Ingame\Hud.lua"), as the game names its in-song screens.
#include <span>
#include <string_view>

namespace zt::tools {

struct SyntheticScript {
  std::string_view name;
  std::string_view text;
};
std::span<const SyntheticScript> SyntheticScripts();

// The probe that the synthetic game copy stores precompiled.
inline constexpr std::string_view kPrecompiledProbe = "probe_ui.lua";

}  // namespace zt::tools
