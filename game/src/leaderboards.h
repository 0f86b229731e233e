#pragma once
// The local leaderboards: per leaderboard view the best row of each player,
// in rank order, kept in leaderboards.txt in the user folder. The game's
// statistics calls reach the store through the overrides of
// leaderboard_overrides.h.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ztr::lb {

// The statistics property that holds a row's score.
inline constexpr uint32_t kScoreProperty = 0x20000001;

inline constexpr std::string_view kFileHeader =
    "# Zantorra local leaderboards: view xuid(hex) score order \"gamertag\" prop:type:raw...";

// A property of a statistics write: its data type (1: 32-bit integer in the
// upper half of `raw`, 2: 64-bit integer, 255: no value; others kept as
// they are) and its eight value bytes read as one big-endian number.
struct LeaderboardProperty {
  uint8_t type = 0;
  uint64_t raw = 0;
  bool operator==(const LeaderboardProperty&) const = default;
};
using PropertyMap = std::map<uint32_t, LeaderboardProperty>;

struct LeaderboardRow {
  uint64_t xuid = 0;
  int64_t score = 0;
  uint64_t order = 0;  // first recorded; the lower ranks first among equal scores
  std::string gamertag;
  PropertyMap properties;
};
using LeaderboardView = std::vector<LeaderboardRow>;  // in rank order

// The leaderboards mutex. Every function below expects it held; it is taken
// before the profiles mutex, never after.
std::mutex& Mutex();

// <user folder>/zantorra/leaderboards.txt
std::filesystem::path LeaderboardsFilePath();

// Reads the file into the store on the first call of a run.
void Load();
// Writes the whole store (through a .tmp file); failures are logged.
void Save();

LeaderboardView& FindOrAddView(uint32_t view_id);
// The view, or null when the store has none of that id.
const LeaderboardView* FindView(uint32_t view_id);
// The per-view step of a statistics write: a first row for the player, or a
// better score in place of the player's row.
void RecordViewScore(uint32_t view_id, uint64_t xuid, std::string gamertag, PropertyMap properties);
// A stable sort: the higher score first, then the lower order number.
void SortViewRows(LeaderboardView& rows);
// The score a property gives: type 1 the signed upper 32 bits, type 2 the
// whole value, other types 0.
int64_t PropertyScore(const LeaderboardProperty& property);

// One line of the file (without line end), and its reading. A line whose
// leading fields do not parse is refused.
std::string FormatRow(uint32_t view_id, const LeaderboardRow& row);
bool ParseRow(std::string_view line, uint32_t* view_id, LeaderboardRow* row);

namespace internal {
// Empties the store and forgets that it was loaded; for tests.
void ResetStore();
}  // namespace internal

}  // namespace ztr::lb
