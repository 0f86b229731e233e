/*
 * Keeps scores per view in a map in memory and mirrors them to a text file. Load fills the map
 * once, RecordViewScore changes it and sorts the view again, and Save rewrites the whole file from
 * it; FormatRow and ParseRow are the two directions of one line format. The functions share the
 * map, the next order number and the loaded flag without locking, so the caller holds Mutex()
 * around them. Recording does not save, and a Save before the first Load would replace the file
 * with only what is in memory.
 */
#include "game/src/leaderboards.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>

#include <fmt/format.h>

#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "settings/settings_file.h"

namespace ztr::lb {
namespace fs = std::filesystem;
namespace {

std::mutex g_mutex;
std::map<uint32_t, LeaderboardView> g_views;
// Order number for the next new row; Load keeps it above the numbers it reads.
uint64_t g_next_order = 0;
bool g_loaded = false;

// The gamertag between quotation marks, a quotation mark or backslash
// inside it preceded by a backslash.
std::string QuoteGamertag(std::string_view tag) {
  std::string out = "\"";
  for (char c : tag) {
    // std::quoted in ParseRow undoes these escapes, so a tag with spaces or quotation marks reads
    // back whole.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::mutex& Mutex() { return g_mutex; }

fs::path LeaderboardsFilePath() { return rex::filesystem::GetUserFolder() / "zantorra" / "leaderboards.txt"; }

// Adds an empty view for an unknown id. The reference outlives later additions, since map nodes do
// not move.
LeaderboardView& FindOrAddView(uint32_t view_id) { return g_views[view_id]; }

const LeaderboardView* FindView(uint32_t view_id) {
  auto it = g_views.find(view_id);
  return it == g_views.end() ? nullptr : &it->second;
}

int64_t PropertyScore(const LeaderboardProperty& property) {
  switch (property.type) {
    // Narrowing to 32 signed bits before widening keeps the sign: raw 0xFFFFFFFE00000000 gives -2.
    case 1: return static_cast<int32_t>(static_cast<uint32_t>(property.raw >> 32));
    case 2: return static_cast<int64_t>(property.raw);
    default: return 0;
  }
}

void SortViewRows(LeaderboardView& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const LeaderboardRow& a, const LeaderboardRow& b) {
    return a.score > b.score || (a.score == b.score && a.order < b.order);
  });
}

void RecordViewScore(uint32_t view_id, uint64_t xuid, std::string gamertag, PropertyMap properties) {
  auto score_it = properties.find(kScoreProperty);
  // Without a score property nothing is recorded, and no empty view is left behind.
  if (score_it == properties.end()) return;
  const int64_t score = PropertyScore(score_it->second);
  LeaderboardView& rows = FindOrAddView(view_id);
  auto row = std::find_if(rows.begin(), rows.end(), [&](const LeaderboardRow& r) { return r.xuid == xuid; });
  if (row == rows.end()) {
    rows.push_back({xuid, score, g_next_order++, std::move(gamertag), std::move(properties)});
  } else if (row->score >= score) {
    // An equal score also leaves the row alone, its gamertag and properties included.
    return;
  } else {
    // The order number stays. A player with order 0 who rises from 100 to 300 ranks ahead of order
    // 1 already at 300.
    row->score = score;
    row->gamertag = std::move(gamertag);
    row->properties = std::move(properties);
  }
  SortViewRows(rows);
  REX_CORE_INFO("[leaderboards] view {}: new best {} for {:016X}", view_id, score, xuid);
}

// Gives, for example, `3 10 500 0 "Ann" 20000001:2:1f4`: xuid and property parts in hex, the rest
// decimal.
std::string FormatRow(uint32_t view_id, const LeaderboardRow& row) {
  std::string line =
      fmt::format("{} {:x} {} {} {}", view_id, row.xuid, row.score, row.order, QuoteGamertag(row.gamertag));
  for (const auto& [id, property] : row.properties) {
    line += fmt::format(" {:x}:{:x}:{:x}", id, property.type, property.raw);
  }
  return line;
}

bool ParseRow(std::string_view line, uint32_t* view_id, LeaderboardRow* row) {
  std::istringstream in{std::string(line)};
  LeaderboardRow parsed;
  uint32_t view = 0;
  in >> view >> std::hex >> parsed.xuid >> std::dec >> parsed.score >> parsed.order >> std::quoted(parsed.gamertag);
  // The outputs are still untouched here, so a refused line changes nothing for the caller.
  if (!in) return false;
  std::string word;
  while (in >> word) {
    unsigned id = 0, type = 0;
    unsigned long long raw = 0;
    char tail = 0;
    // The trailing %c must find nothing: `1:2:3z` converts four items and is skipped, while the
    // row itself is kept.
    if (std::sscanf(word.c_str(), "%x:%x:%llx%c", &id, &type, &raw, &tail) == 3) {
      parsed.properties[id] = {static_cast<uint8_t>(type & 0xFF), raw};
    }
  }
  *view_id = view;
  *row = std::move(parsed);
  return true;
}

void Load() {
  if (g_loaded) return;
  // Set before reading, so a missing file is not tried again and a second call cannot append the
  // rows twice.
  g_loaded = true;
  const fs::path path = LeaderboardsFilePath();
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      // Binary mode leaves the carriage return of a Windows line end in place.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      uint32_t view_id = 0;
      LeaderboardRow row;
      if (!ParseRow(line, &view_id, &row)) {
        REX_CORE_WARN("[leaderboards] line {} of {} is not a leaderboard row; left out", number,
                      zt::settings::PathToUtf8(path));
        continue;
      }
      // After rows with orders 0 and 7 the next new row gets 8, behind them in a tie.
      if (row.order >= g_next_order) g_next_order = row.order + 1;
      FindOrAddView(view_id).push_back(std::move(row));
    }
  }
  for (auto& [id, rows] : g_views) SortViewRows(rows);
  REX_CORE_INFO("[leaderboards] loaded {} views from {}", g_views.size(), zt::settings::PathToUtf8(path));
}

void Save() {
  zt::settings::IniLines lines{std::string(kFileHeader)};
  for (const auto& [id, rows] : g_views) {
    for (const LeaderboardRow& row : rows) lines.push_back(FormatRow(id, row));
  }
  const fs::path path = LeaderboardsFilePath();
  std::error_code cause;
  if (!zt::settings::WriteSettingsFile(lines, path, nullptr, &cause)) {
    REX_CORE_WARN("[leaderboards] failed to save {}: {}", zt::settings::PathToUtf8(path), cause.message());
  }
}

namespace internal {
void ResetStore() {
  g_views.clear();
  g_next_order = 0;
  g_loaded = false;
}
}  // namespace internal

}  // namespace ztr::lb
