/*
 * Joins the separate lists of image values into one registry and moves those values in and out of
 * guest memory. A value either has a guest address or only the content built into it: Read falls
 * back to that content, while Lay writes nothing and answers false. LayDefaults walks the registry
 * and writes the starting content of each addressed word, float and string, and LayChosenVariables
 * adds a colour table and a switch. The chosen region has to be committed before anything is
 * written to addresses inside it.
 */
#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/image_data_text.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/image_data_bindings.h"
#include "game/guest/image_data_widescreen.h"

#include <algorithm>
#include <array>
#include <bit>

#include "runtime/rex/memory/memory.h"

namespace zt::guest::image {
namespace {

constexpr const Value* kBase[] = {
    &kClearedFieldFloat, &kUnitFloat, &kInitialChartSongLength, &kTextureHolderFirstFile, &kTextureHolderSecondFile,
    &kGameClassTable, &kFrameSeconds, &kPlayFrameStep, &kUpdateSongTiming, &kReadPlayerScores,
    &kPlayerSignInRecords, &kTextRecords,
};

// The registry's lists, one after the other.
template <size_t... N>
constexpr auto Join(const std::array<const Value*, N>&... parts) {
  // The size is the sum of the list lengths, known at compile time. The index i marks where the
  // next list starts, so lists of 3 and 5 values fill 0 to 2 and 3 to 7, in argument order.
  std::array<const Value*, (N + ...)> all{};
  size_t i = 0;
  ((std::copy(parts.begin(), parts.end(), all.begin() + i), i += parts.size()), ...);
  return all;
}

// A value missing from these lists is not found by ChosenFileName and not laid by LayDefaults.
// Plain arrays go through to_array because Join accepts only std::array, and the order counts
// where two texts could match, as the first one found is returned.
constexpr auto kAll = Join(std::to_array(kBase), std::to_array(kCoreValues), kCoreDataValues,
                           kSceneValues, kFireworksValues, std::to_array(kGameplayValues), kBurstsValues,
                           std::to_array(kJudgingValues), std::to_array(kEndOfPlayValues), kScriptValues,
                           std::to_array(kMusicValues), std::to_array(kSoundValues),
                           std::to_array(kTextureValues), kShadersValues, kRocketsValues,
                           std::to_array(kRenderValues), std::to_array(kEffectsValues),
                           std::to_array(kPlayUpdateValues), kSceneStateValues, kVisualizerValues,
                           std::to_array(kSceneDataValues), kFramePassesValues, kOnlineValues,
                           std::to_array(kScenePassKeyValues),
                           std::to_array(kSceneMeshPassValues),
                           std::to_array(kWaterPassValues), std::to_array(kUiValues),
                           std::to_array(kUiConfigValues), std::to_array(kUiElementValues),
                           std::to_array(kUiRenderValues), std::to_array(kUiScreenValues),
                           std::to_array(kTextStringsValues), std::to_array(kTextIdsValues),
                           std::to_array(kTextFontValues), std::to_array(kTextLayoutValues),
                           std::to_array(kTextElementValues),
                           std::to_array(kPanelValues),
                           std::to_array(kSelectorValues),
                           std::to_array(kListEntriesValues),
                           std::to_array(kMenuSpritesValues),
                           std::to_array(kMenuPagesValues),
                           std::to_array(kListElementValues),
                           kLeaderboardValues, std::to_array(kGamePlayBindingValues),
                           std::to_array(kGameSongBindingValues), std::to_array(kSystemBindingValues),
                           std::to_array(kOnlineBindingValues),
                           std::to_array(kWidescreenValues), std::to_array(kObjectsValues));

}  // namespace

std::span<const Value* const> All() { return kAll; }

const Value* ChosenFileName(std::string_view path) {
  if (path.empty()) return nullptr;
  for (const Value* v : kAll) {
    if (v->kind != Kind::kString || v->addressed() || v->text.empty()) continue;
    // The whole path, or its last part where the text is a file's name (a
    // sound bank's, after the folder).
    const bool last_part = v->text.find('.') != std::string_view::npos && path.size() > v->text.size() &&
                           path.ends_with(v->text) && path[path.size() - v->text.size() - 1] == '\\';
    // A text "hits.bin" matches "hits.bin" and "sound\hits.bin" but not "bighits.bin", because a
    // backslash has to stand right before the file name.
    if (v->text == path || last_part) return v;
  }
  return nullptr;
}

bool CommitChosenRegion(rex::Memory& memory) { return memory.Commit(kChosenBase, kChosenSize); }

uint32_t Read(const rex::Memory& memory, const Word& value) {
  return value.addressed() ? memory.Read<uint32_t>(value.address) : value.bits;
}

float Read(const rex::Memory& memory, const Float& value) {
  // The built-in content of a float is kept as its bit pattern, so both branches give raw bits and
  // one cast serves them; a numeric conversion would change the value.
  return std::bit_cast<float>(value.addressed() ? memory.Read<uint32_t>(value.address) : value.bits);
}

std::string Read(const rex::Memory& memory, const String& value) {
  if (!value.addressed()) return std::string(value.text);
  // The size includes the closing zero, which leaves size - 1 characters to read.
  return memory.ReadCString(value.address, value.size - 1);
}

bool Lay(const rex::Memory& memory, const Word& value, uint32_t word) {
  if (!value.addressed()) return false;
  memory.Write<uint32_t>(value.address, word);
  return true;
}

bool Lay(const rex::Memory& memory, const Float& value, float f) {
  if (!value.addressed()) return false;
  memory.Write<float>(value.address, f);
  return true;
}

bool Lay(const rex::Memory& memory, const String& value, std::string_view text) {
  // A field of 8 bytes takes at most 7 characters and the closing zero; a longer text is refused
  // whole, and the old content stays.
  if (!value.addressed() || text.size() + 1 > value.size) return false;
  // Clearing the whole field first supplies the closing zero and removes the tail of a longer
  // earlier text.
  memory.Fill(value.address, 0, value.size);
  memory.WriteBytes(value.address, text.data(), uint32_t(text.size()));
  return true;
}

void LayDefaults(const rex::Memory& memory) {
  for (const Value* v : kAll) {
    if (!v->addressed()) continue;
    switch (v->kind) {
      case Kind::kWord:
      case Kind::kFloat:
        // Words and floats share this write because both keep their content as 32 bits.
        memory.Write<uint32_t>(v->address, v->bits);
        break;
      case Kind::kString:
        Lay(memory, static_cast<const String&>(*v), v->text);
        break;
      case Kind::kWideString:
        memory.Fill(v->address, 0, v->size);
        // Each character becomes two bytes, and the bound keeps the last pair zero: a size of 8
        // takes three characters. Longer text is cut here, not refused.
        for (size_t i = 0; i < v->text.size() && 2 * (i + 1) < v->size; ++i) {
          // The step through uint8_t keeps characters above 0x7F from being sign-extended into the
          // upper byte.
          memory.Write<uint16_t>(v->address + uint32_t(2 * i), uint8_t(v->text[i]));
        }
        break;
      case Kind::kAddress:
        break;  // laid by the code that owns the table or function
    }
  }
}

void LayChosenVariables(const rex::Memory& memory) {
  for (uint32_t e = 0; e < std::size(kBurstColourTableStart); ++e) {
    for (uint32_t lane = 0; lane < 4; ++lane) {
      // An entry is four floats, 16 bytes: lane 3 of entry 2 lies 44 bytes into the table.
      memory.Write<float>(kBurstColourTable.address + 16 * e + 4 * lane, kBurstColourTableStart[e][lane]);
    }
  }
  memory.Write<uint8_t>(kWaterSurfaceSwitch.address, kWaterSurfaceSwitchStart);
}

}  // namespace zt::guest::image
