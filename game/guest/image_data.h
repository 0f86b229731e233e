#pragma once
// The registry of values the game takes from its own image: every constant,
// string and table the game's code reads from the image, named by its role,
// with its console address where one is known. Where no address is known
// the value stands here (a chosen value); where a class table's or a
// function's address is not known, the address is chosen here, in the
// chosen region above the image. Code reads these only through this file;
// tests and the fixture writer lay values through it.
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "game/guest/image_data_release.h"

namespace rex {
class Memory;
}

namespace zt::guest::image {

enum class Kind : uint8_t {
  kWord,     // a 32-bit word
  kFloat,    // a 32-bit float
  kString,   // a zero-terminated text in a fixed number of bytes
  kAddress,  // a console address (class table, function, record): chosen, or known in the image
  kWideString,  // a zero-terminated text of big-endian 16-bit units in a fixed number of bytes
};

// Addresses chosen by the registry lie here, outside the game image (and
// apart from the platform functions' addresses from 0x83000000). Class
// tables laid here need the region committed: CommitChosenRegion.
inline constexpr uint32_t kChosenBase = 0x83800000;
inline constexpr uint32_t kChosenSize = 0x00100000;

// One value of the registry. `address` 0: no address is known and `bits` /
// `text` is the value. Otherwise they are what the fixture writer lays
// there (our own image data, never the release's). A word, float or text
// declared without an address takes the one the release data supplies for
// its role (image_data_release.h), with its byte count where it gives one.
struct Value {
  std::string_view role;
  Kind kind;
  uint32_t address;
  uint32_t size;  // bytes at the address (a string's terminator included)
  uint32_t bits;  // word or float bits
  std::string_view text;
  constexpr bool addressed() const { return address != 0; }
};

struct Word : Value {
  constexpr Word(std::string_view role, uint32_t address, uint32_t value)
      : Value{role, Kind::kWord, release::PlaceOf(role, address), 4, value, {}} {}
};
struct Float : Value {
  constexpr Float(std::string_view role, uint32_t address, float value)
      : Value{role, Kind::kFloat, release::PlaceOf(role, address), 4, std::bit_cast<uint32_t>(value), {}} {}
};
struct String : Value {
  constexpr String(std::string_view role, uint32_t address, uint32_t capacity, std::string_view text)
      : Value{role, Kind::kString, release::PlaceOf(role, address), release::SizeOf(role, address, capacity), 0,
              text} {}
};
// `text` is laid one 16-bit unit per character (ASCII texts).
struct WideString : Value {
  constexpr WideString(std::string_view role, uint32_t address, uint32_t capacity, std::string_view text)
      : Value{role, Kind::kWideString, release::PlaceOf(role, address), release::SizeOf(role, address, capacity), 0,
              text} {}
};
struct Address : Value {
  constexpr Address(std::string_view role, uint32_t address, uint32_t size)
      : Value{role, Kind::kAddress, address, size, address, {}} {}
};

// Reading: from console memory where the address is known, else the value
// above. A bad address is a reported rex::GuestAccessError.
uint32_t Read(const rex::Memory& memory, const Word& value);
float Read(const rex::Memory& memory, const Float& value);
std::string Read(const rex::Memory& memory, const String& value);
constexpr uint32_t Read(const Address& value) { return value.address; }

// Laying values into console memory (tests, synthetic images). False when
// the value has no address or the text does not fit.
bool Lay(const rex::Memory& memory, const Word& value, uint32_t word);
bool Lay(const rex::Memory& memory, const Float& value, float f);
bool Lay(const rex::Memory& memory, const String& value, std::string_view text);
// Lays every addressed word, float and string with its value here; the
// image region must be committed.
void LayDefaults(const rex::Memory& memory);
// Lays the start values the registry chooses for the game variables that
// lie in the chosen region (the burst colours, the water switch); the
// region must be committed. The game's start-up runs it.
void LayChosenVariables(const rex::Memory& memory);
// Commits the chosen region (zeroed); false when the host refuses.
bool CommitChosenRegion(rex::Memory& memory);
// Every entry of the registry.
std::span<const Value* const> All();
// The registry's text of a file name that is the registry's own choice (no
// address known, none supplied by the release data) and is `path` or, for
// a file's name, its last part; else nullptr. On a player's own copy such a
// file is not found under that name.
const Value* ChosenFileName(std::string_view path);

// --- Game core ---------------------------------------------------------
// The float stored in cleared float fields, and on the diagonal of default
// matrices.
inline constexpr Float kClearedFieldFloat{"cleared-field float", 0x820006E8, 0.0f};
// The game's one.
inline constexpr Float kUnitFloat{"unit float", 0x820006D8, 1.0f};
// The float the game object's construction stores as the chart's song
// length, and the duration the default song path is loaded with (seconds):
// one constant of the image.
inline constexpr Float kInitialChartSongLength{"initial chart song length", 0x82003248, 60.0f};
// The two texture files of the texture holder, loaded at start-up.
inline constexpr String kTextureHolderFirstFile{"texture holder first file", 0x820010C0, 64, "game:\\holder0.dds"};
inline constexpr String kTextureHolderSecondFile{"texture holder second file", 0x82001074, 64, "game:\\holder1.dds"};
// The class table of the game object (chosen).
inline constexpr Address kGameClassTable{"Game class table", kChosenBase, 16};

// --- Game program shell ------------------------------------------------
// The song-timing step's frame length in seconds, and the step the play
// update takes off its countdowns each frame (0.01 per 1/60 s); the frame
// update override writes both every frame.
inline constexpr Float kFrameSeconds{"frame seconds", 0x821D4330, 1.0f / 60.0f};
inline constexpr Float kPlayFrameStep{"play frame step", 0x821A0794, 0.01f};
// The game's song-timing step, replaced by the frame update override.
inline constexpr Address kUpdateSongTiming{"UpdateSongTiming", 0x82077100, 4};
// The leaderboard screen's read of its player's scores (chosen), replaced
// by the leaderboard read-player override.
inline constexpr Address kReadPlayerScores{"ReadPlayerScores", kChosenBase + 0x1000, 4};
// The four players' sign-in records (Game +77152), 64 bytes each: +0 the
// xuid, +56 the sign-in state word (0 none, 1 local, 2 online).
inline constexpr Address kPlayerSignInRecords{"player sign-in records", 0x821D4180, 4 * 64};
// The interface's 128 text records of 256 bytes.
inline constexpr Address kTextRecords{"TextRecords", 0x821D48C8, 128 * 256};

}  // namespace zt::guest::image

// The game core's entries and the entry points it reaches by address.
#include "game/guest/image_data_core.h"
#include "game/guest/image_data_core_data.h"
// The camera, paths and scene.
#include "game/guest/image_data_scene.h"
// The spark engine's entries.
#include "game/guest/image_data_fireworks.h"
// The rhythm gameplay's entries.
#include "game/guest/image_data_gameplay.h"
// The bursts: firework settings, dispatch and builders.
#include "game/guest/image_data_bursts.h"
// The scene state, its update, sprites and sprite pass.
#include "game/guest/image_data_scene_state.h"
// The players, presses and judging of the rhythm gameplay.
#include "game/guest/image_data_judging.h"
// The end of play: song state, enter play, achievements.
#include "game/guest/image_data_end_of_play.h"
// The script runtime's entries.
#include "game/guest/image_data_script.h"
// The music stream, its effect slots and the audio mix.
#include "game/guest/image_data_music.h"
// The sound files, banks, cues and layered loops.
#include "game/guest/image_data_sound.h"
// The renderer's start-up texture files.
#include "game/guest/image_data_textures.h"
// The shader sets and the built-in shaders.
#include "game/guest/image_data_shaders.h"
// The rocket flight, the rocket pool and the trail sprites.
#include "game/guest/image_data_rockets.h"
// The renderer's creation code: device set-up, wrappers, bundles, shader files.
#include "game/guest/image_data_render.h"
// The game's audio effects and the spectrum analysis.
#include "game/guest/image_data_effects.h"
// The play update and the heads-up arrows.
#include "game/guest/image_data_play_update.h"
// The visualizer's per-frame update.
#include "game/guest/image_data_visualizer.h"
// The renderer's scene data, per-frame update, generated textures and start-up.
#include "game/guest/image_data_scene_data.h"
// The renderer's frame passes: composites, blur and glow, game passes,
// flashes, pre-render views.
#include "game/guest/image_data_frame_passes.h"
// The online services: task objects, sign-in records, texts.
#include "game/guest/image_data_online.h"
// The scene passes: the main pass's depth-key factors, the shading set-up
// and mesh pass, the water surface, the pre-pass and the pre-render passes.
#include "game/guest/image_data_scene_passes.h"
// The self-contained object module: its texts, constants, tables and
// statics.
#include "game/guest/image_data_objects.h"
// The interface's entries are in image_data_ui.h, which only the interface's
// own files include, so that its changes rebuild no other part.
