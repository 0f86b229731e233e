#pragma once
// Writes a synthetic game copy for tests and demonstrations: a program file
// whose image carries the values of the image-data registry at their console
// addresses and a script archive in its script section, and a small
// placeholder for every data file the game's code names there. Nothing of
// the release is in it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "launcher/title_ids.h"
#include "tools/script_archive_writer.h"

namespace zt::tools {

struct GameCopySpec {
  // The build's game title identifier: the one the launcher accepts.
  uint32_t title_id = zt::launcher::GameTitleId();
  uint32_t version = 0;
  // The data files beside default.xex; without them the game stops at its
  // first file read with the damaged-disc message.
  bool with_data_files = true;
  // The script archive in the program's script section: the synthetic
  // scripts, with `startup_script` (when not empty) as the start-up
  // script's entry and `scripts` {name, text} added or replacing entries.
  bool with_scripts = true;
  std::string startup_script{};
  std::vector<std::pair<std::string, std::string>> scripts{};
};

// The burst flash's level at its peak in the synthetic copy's image. The
// city programs light a piece of the city by the flash's colour times its
// level over the squared distance, and the fireworks' city lighting gives
// a firework at full strength that light, times its strength, from its
// standoff (350 units by default) in: with the registry's 0.8 both add
// less than 1e-5 at that distance. With this value a firework at full
// strength adds about 0.016 there, 0.13 at City Lighting 8 (the unlit city
// is about 0.125), so a frame shows the effect.
inline constexpr float kSyntheticFlashPeak = 2000.0f;

// The synthetic spark count of section `section` (0..3: Low, Mid, High,
// Best) of firework settings file `file` (0..17): every count from 1 up to
// a few hundred, so that doubling or quartering them stays in range.
int32_t SyntheticSparkCount(uint32_t file, uint32_t section);
// The text of firework settings file `file`: its four sections, each with
// its spark count.
std::string SyntheticFireworkSettings(uint32_t file);

// The archive's files for `spec`: the synthetic scripts with its changes.
std::vector<ScriptArchiveFile> GameCopyScripts(const GameCopySpec& spec);

// Writes `folder`/default.xex and the data files; false with a phrase in
// `error` when something cannot be written.
bool WriteSyntheticGameCopy(const std::filesystem::path& folder, const GameCopySpec& spec,
                            std::string* error = nullptr);

}  // namespace zt::tools
