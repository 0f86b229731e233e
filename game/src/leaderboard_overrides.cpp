/*
 * Answers the game's statistics calls from the local leaderboards. Score writes are recorded
 * locally and then passed on to the replaced function; reads and enumerators are answered here
 * with the console's record layout, and only handles not created here go to the runtime. The
 * leaderboards mutex guards the views, the enumerator table and the handle counter, and each call
 * loads the data before first using it. Bad console memory raises GuestError, which the calls turn
 * into a logged refusal. Two further overrides adjust the sign-in state during the score screen's
 * read and withhold achievements after Autoplay.
 */
#include "game/src/leaderboard_overrides.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "console/exports.h"
#include "game/guest/image_data.h"
#include "game/src/autoplay.h"
#include "game/src/guest_overrides.h"
#include "game/src/leaderboards.h"
#include "game/src/profiles.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/system/kernel_state.h"

namespace ztr::lb {
namespace {

using rex::be;
namespace addr = zt::console::addr;
namespace image = zt::guest::image;

// Counts come from the game and are cut to these limits before anything is allocated or read.
constexpr uint32_t kMaxViews = 64;
constexpr uint32_t kMaxProperties = 64;
// Must not exceed the length of StatsViewSpec::column_ids, which ReadSpecs indexes up to this
// limit.
constexpr uint32_t kMaxColumns = 64;
// The statistics read task's XUID capacity: the player and 100 friends.
constexpr uint32_t kMaxPlayers = 101;
constexpr uint32_t kMaxRows = 100;
constexpr uint8_t kTypeNone = 255;
constexpr uint32_t kScreenPlayerOffset = 740;  // the leaderboard screen's player index
constexpr uint32_t kSignInRecordSize = 64;
constexpr uint32_t kSignInStateOffset = 56;

// --- console records ---------------------------------------------------------

struct StatsData {
  uint8_t type;
  uint8_t zero[7];
  be<uint64_t> value;  // the eight value bytes; a 32-bit integer fills the first four
};
static_assert(sizeof(StatsData) == 16 && offsetof(StatsData, value) == 8);

struct StatsProperty {
  be<uint32_t> id;
  be<uint32_t> unused;
  StatsData data;
};
static_assert(sizeof(StatsProperty) == 24 && offsetof(StatsProperty, data) == 8);

struct StatsWriteView {
  be<uint32_t> view_id;
  be<uint32_t> property_count;
  be<uint32_t> properties;
};
static_assert(sizeof(StatsWriteView) == 12 && offsetof(StatsWriteView, properties) == 8);

struct StatsViewSpec {
  be<uint32_t> view_id;
  be<uint32_t> column_count;
  be<uint16_t> column_ids[64];
};
static_assert(sizeof(StatsViewSpec) == 136 && offsetof(StatsViewSpec, column_ids) == 8);

struct StatsResultsHeader {
  be<uint32_t> view_count;
  be<uint32_t> views;
};
static_assert(sizeof(StatsResultsHeader) == 8);

struct StatsResultView {
  be<uint32_t> view_id;
  be<uint32_t> total_rows;
  be<uint32_t> row_count;
  be<uint32_t> rows;
};
static_assert(sizeof(StatsResultView) == 16);

struct StatsResultRow {
  be<uint64_t> xuid;
  be<uint32_t> rank;
  be<uint32_t> unused;
  be<int64_t> score;
  // At most 15 characters are copied into the cleared row, so a zero always ends the name.
  char gamertag[16];
  be<uint32_t> column_count;
  be<uint32_t> columns;
};
static_assert(sizeof(StatsResultRow) == 48);
static_assert(offsetof(StatsResultRow, rank) == 8 && offsetof(StatsResultRow, score) == 16);
static_assert(offsetof(StatsResultRow, gamertag) == 24 && offsetof(StatsResultRow, column_count) == 40);
static_assert(offsetof(StatsResultRow, columns) == 44);

struct StatsResultColumn {
  be<uint16_t> column_id;
  uint8_t zero[6];
  StatsData data;
};
static_assert(sizeof(StatsResultColumn) == 24 && offsetof(StatsResultColumn, data) == 8);

// A view spec as read: the view and its column ids (capped).
struct ViewSpec {
  uint32_t view_id = 0;
  std::vector<uint16_t> columns;
};

// One row of an answer; `row` null for a player the view does not hold.
struct AnswerRow {
  uint64_t xuid = 0;
  uint32_t rank = 0;
  const LeaderboardRow* row = nullptr;
};
// Holds pointers only: `spec` into the caller's spec list and each row into the stored view. An
// answer must therefore be used while the leaderboards mutex is held and before the spec list
// goes.
struct AnswerView {
  const ViewSpec* spec;
  uint32_t total_rows;
  std::vector<AnswerRow> rows;
};

enum class EnumKind { kByRank, kByXuid };
// The request kept between creation and enumeration. `pivot` is a 1-based rank for kByRank and a
// player's XUID for kByXuid; no rows are kept, so the page shows the scores as they stand when it
// is fetched.
struct LocalStatsEnumerator {
  EnumKind kind;
  uint64_t pivot;
  uint32_t rows_wanted;
  std::vector<ViewSpec> specs;
  // The whole answer counts as one item and is handed out once; after that the enumerator reports
  // no more items.
  bool delivered = false;
};

// Guarded by the leaderboards mutex.
std::map<uint32_t, LocalStatsEnumerator> g_enumerators;
uint32_t g_next_handle = kFirstLocalHandle;
std::atomic<bool> g_read_player_logged{false};

// --- reading and writing console memory ---------------------------------------

template <typename T>
std::vector<T> ReadArray(const rex::Memory& memory, uint32_t address, uint32_t count) {
  // T must be a plain record, as the bytes are read straight into it. A count of zero reads
  // nothing, so the address may then be null.
  std::vector<T> out(count);
  if (count != 0) memory.ReadBytes(address, out.data(), uint32_t(sizeof(T) * count));
  return out;
}

std::vector<ViewSpec> ReadSpecs(const rex::Memory& memory, uint32_t address, uint32_t count) {
  std::vector<ViewSpec> specs;
  // Views beyond kMaxViews are dropped and do not appear in the answer.
  for (const StatsViewSpec& s : ReadArray<StatsViewSpec>(memory, address, std::min(count, kMaxViews))) {
    ViewSpec spec{s.view_id, {}};
    const uint32_t columns = std::min<uint32_t>(s.column_count, kMaxColumns);
    for (uint32_t i = 0; i < columns; ++i) spec.columns.push_back(s.column_ids[i]);
    specs.push_back(std::move(spec));
  }
  return specs;
}

// The bytes an answer takes: a header of 8, 16 per view, 48 per row and 24 per column of each row.
// One view with 3 columns and 10 rows needs 8 + 16 + 10 * (48 + 72) = 1224. FillStatsResults lays
// out the same parts, so the two must change together.
uint64_t AnswerSize(const std::vector<ViewSpec>& specs, const std::vector<uint32_t>& rows_per_view) {
  uint64_t size = sizeof(StatsResultsHeader) + sizeof(StatsResultView) * specs.size();
  for (size_t i = 0; i < specs.size(); ++i) {
    size += uint64_t(rows_per_view[i]) * (sizeof(StatsResultRow) + sizeof(StatsResultColumn) * specs[i].columns.size());
  }
  return size;
}

uint64_t AnswerSize(const std::vector<AnswerView>& views) {
  std::vector<ViewSpec> specs;
  std::vector<uint32_t> rows;
  for (const AnswerView& v : views) {
    specs.push_back(*v.spec);
    rows.push_back(uint32_t(v.rows.size()));
  }
  return AnswerSize(specs, rows);
}

// The column's value for a row: the stored property it stands for, the
// score, the rank, or no value.
StatsData ColumnValue(uint16_t column, const AnswerRow& r) {
  // Starts as "no value", which stays the answer for an absent player, an unknown column or a
  // property the row does not hold.
  StatsData d{};
  d.type = kTypeNone;
  d.value = 0;
  if (r.row == nullptr) return d;
  static const std::map<uint16_t, uint32_t> kColumnProperties = {
      {1, 0x30000006}, {2, 0x10000008}, {3, 0x30000007}, {4, 0x30000003}, {5, 0x10000004}, {6, 0x30000005}};
  if (column == 0xFFFE) {
    d.type = 2;
    d.value = uint64_t(r.row->score);
  } else if (column == 0xFFFF) {
    d.type = 1;
    // A 32-bit value belongs in the first four of the eight big-endian bytes, hence the shift:
    // rank 3 is stored as 00 00 00 03 00 00 00 00.
    d.value = uint64_t(r.rank) << 32;
  } else if (auto it = kColumnProperties.find(column); it != kColumnProperties.end()) {
    if (auto p = r.row->properties.find(it->second); p != r.row->properties.end()) {
      d.type = p->second.type;
      // The raw eight bytes were kept as WriteScore read them, so they go back in the same form
      // for every type and need no shift.
      d.value = p->second.raw;
    }
  }
  return d;
}

template <typename T>
void Put(std::vector<uint8_t>& out, uint64_t offset, const T& record) {
  std::memcpy(out.data() + offset, &record, sizeof(T));
}

// Builds the whole answer, cleared, and writes it with one checked write.
void FillStatsResults(const rex::Memory& memory, uint32_t buffer, const std::vector<AnswerView>& views) {
  // The layout is the header, all view records, then for each view its rows followed by the
  // columns of those rows. With one view, 2 rows and 3 columns, rows start at 24, the columns at
  // 120 and 192, and the answer ends at 264. The caller must have checked that the buffer holds
  // AnswerSize bytes.
  std::vector<uint8_t> out(AnswerSize(views), 0);
  // Pointers inside the answer are console addresses, the buffer address plus an offset, and are 0
  // where the list is empty.
  StatsResultsHeader header{uint32_t(views.size()), views.empty() ? 0u : buffer + uint32_t(sizeof(header))};
  Put(out, 0, header);
  uint64_t next = sizeof(StatsResultsHeader) + sizeof(StatsResultView) * views.size();
  for (size_t v = 0; v < views.size(); ++v) {
    const AnswerView& view = views[v];
    const uint64_t rows_at = next;
    const uint32_t row_count = uint32_t(view.rows.size());
    StatsResultView rv{view.spec->view_id, view.total_rows, row_count, row_count ? buffer + uint32_t(rows_at) : 0u};
    Put(out, sizeof(StatsResultsHeader) + sizeof(StatsResultView) * v, rv);
    const uint32_t columns = uint32_t(view.spec->columns.size());
    uint64_t columns_at = rows_at + sizeof(StatsResultRow) * row_count;
    for (uint32_t i = 0; i < row_count; ++i) {
      const AnswerRow& r = view.rows[i];
      // A player without a stored row keeps the XUID, with rank and score 0, an empty name and
      // columns marked as having no value.
      StatsResultRow row{};
      row.xuid = r.xuid;
      row.rank = r.rank;
      row.score = r.row != nullptr ? r.row->score : 0;
      if (r.row != nullptr) std::memcpy(row.gamertag, r.row->gamertag.data(), std::min<size_t>(r.row->gamertag.size(), 15));
      row.column_count = columns;
      row.columns = columns ? buffer + uint32_t(columns_at) : 0u;
      Put(out, rows_at + sizeof(StatsResultRow) * i, row);
      for (uint32_t c = 0; c < columns; ++c) {
        StatsResultColumn col{};
        col.column_id = view.spec->columns[c];
        col.data = ColumnValue(view.spec->columns[c], r);
        Put(out, columns_at + sizeof(StatsResultColumn) * c, col);
      }
      // Each row's columns directly follow those of the row before, and after the last row this is
      // where the next view's rows begin.
      columns_at += sizeof(StatsResultColumn) * columns;
    }
    next = columns_at;
  }
  memory.WriteBytes(buffer, out.data(), uint32_t(out.size()));
}

const rex::Memory& MemoryOf(const rex::PPCContext& ctx) {
  // Thrown rather than returned, so that a missing memory takes the same refusal path as a bad
  // address.
  if (ctx.memory == nullptr) throw rex::GuestError("the context has no console memory");
  return *ctx.memory;
}

// Reports the result to the waiting caller at once, as the work is already done; without a kernel
// state nothing is reported.
void CompleteOverlapped(uint32_t overlapped, uint32_t result, uint32_t length) {
  if (rex::system::KernelState* ks = rex::system::kernel_state()) {
    ks->CompleteOverlappedImmediateEx(overlapped, result, 0, length);
  }
}

uint32_t Refuse(const char* call, const std::exception& e) {
  REX_CORE_ERROR("[leaderboards] {} refused: {}", call, e.what());
  return kResultInvalidParameter;
}

// --- the calls -------------------------------------------------------------------

uint32_t WriteScore(rex::PPCContext& ctx, uint32_t /*session*/, uint64_t xuid, uint32_t view_count, uint32_t views,
                    uint32_t /*overlapped*/) {
  // Autoplay keeps the score out of the local leaderboards only; the replaced function is still
  // called below.
  if (AutoplayUsedInSong()) {
    REX_CORE_INFO("[leaderboards] score not saved: Autoplay was used in this song");
  } else {
    try {
      const rex::Memory& memory = MemoryOf(ctx);
      std::lock_guard lock(Mutex());
      Load();
      // Everything is read before anything is recorded: a bad record refuses the whole write.
      std::vector<std::pair<uint32_t, PropertyMap>> written;
      for (const StatsWriteView& v : ReadArray<StatsWriteView>(memory, views, std::min(view_count, kMaxViews))) {
        PropertyMap properties;
        const uint32_t count = std::min<uint32_t>(v.property_count, kMaxProperties);
        for (const StatsProperty& p : ReadArray<StatsProperty>(memory, v.properties, count)) {
          // If a property id occurs twice in one view, the later value replaces the earlier one.
          properties[p.id] = {p.data.type, p.data.value};
        }
        written.emplace_back(v.view_id, std::move(properties));
      }
      // Cut to the 15 characters that fit a result row beside its ending zero. A profile without a
      // name gets a fixed one.
      std::string tag = ProfileGamertag(xuid).substr(0, 15);
      if (tag.empty()) tag = "Player 2";
      for (auto& [view_id, properties] : written) RecordViewScore(view_id, xuid, tag, std::move(properties));
      Save();
    } catch (const rex::GuestError& e) {
      Refuse("statistics write", e);
    }
  }
  // Runs whether the local write succeeded, was refused or was skipped, and after the mutex is
  // released. Its result is what the game sees, so a local failure is only logged.
  CallReplaced(ctx, addr::kLiveSessionWriteStats);
  return uint32_t(ctx.r[3]);
}

uint32_t ReadStats(rex::PPCContext& ctx, uint32_t /*first*/, uint32_t player_count, uint32_t xuids,
                   uint32_t spec_count, uint32_t specs_address, uint32_t size_word, uint32_t buffer,
                   uint32_t overlapped) {
  // Builds one row per requested player for each view, in the order asked, and reports the needed
  // size when the buffer is missing or too small.
  try {
    const rex::Memory& memory = MemoryOf(ctx);
    std::lock_guard lock(Mutex());
    Load();
    const std::vector<ViewSpec> specs = ReadSpecs(memory, specs_address, spec_count);
    const std::vector<be<uint64_t>> players =
        ReadArray<be<uint64_t>>(memory, xuids, std::min(player_count, kMaxPlayers));
    std::vector<AnswerView> answer;
    for (const ViewSpec& spec : specs) {
      const LeaderboardView* view = FindView(spec.view_id);
      AnswerView av{&spec, view != nullptr ? uint32_t(view->size()) : 0u, {}};
      for (const be<uint64_t>& player : players) {
        AnswerRow r{player, 0, nullptr};
        if (view != nullptr) {
          for (size_t i = 0; i < view->size(); ++i) {
            // The rank is the position in the stored view plus one, so the view must be kept in
            // rank order.
            if ((*view)[i].xuid == player) r = {player, uint32_t(i + 1), &(*view)[i]};
          }
        }
        av.rows.push_back(r);
      }
      answer.push_back(std::move(av));
    }
    const uint32_t size = uint32_t(AnswerSize(answer));
    // A call without a buffer is a size query: the size is stored if there is a word for it, and
    // the game is expected to call again with a buffer.
    if (buffer == 0 || size_word == 0) {
      if (size_word != 0) memory.Write<uint32_t>(size_word, size);
      return kResultBufferTooSmall;
    }
    // The word holds the buffer's size on entry and receives the needed size on failure; the
    // buffer itself is then left untouched.
    if (memory.Read<uint32_t>(size_word) < size) {
      memory.Write<uint32_t>(size_word, size);
      return kResultBufferTooSmall;
    }
    FillStatsResults(memory, buffer, answer);
    // With an overlapped record the answer is already written and completed, yet the call returns
    // "pending", and the real result is found in the record.
    if (overlapped != 0) {
      CompleteOverlapped(overlapped, kResultSuccess, 0);
      return kResultPending;
    }
    return kResultSuccess;
  } catch (const rex::GuestError& e) {
    return Refuse("statistics read", e);
  }
}

uint32_t CreateEnumerator(rex::PPCContext& ctx, EnumKind kind, uint64_t pivot, uint32_t rows_wanted,
                          uint32_t spec_count, uint32_t specs_address, uint32_t size_word, uint32_t handle_word) {
  // Shared by both kinds of enumerator. It stores the request under a new handle and tells the
  // game how large a buffer the later enumerate call needs.
  try {
    const rex::Memory& memory = MemoryOf(ctx);
    std::lock_guard lock(Mutex());
    Load();
    // The row limit is applied before the size is computed, so the announced size and the later
    // page agree.
    LocalStatsEnumerator e{kind, pivot, std::min(rows_wanted, kMaxRows), ReadSpecs(memory, specs_address, spec_count)};
    // Checked before the handle is taken, so that a refused call keeps nothing.
    if (size_word != 0) memory.Translate(size_word, 4);
    if (handle_word != 0) memory.Translate(handle_word, 4);
    const uint32_t handle = g_next_handle++;
    if (size_word != 0) {
      // Assumes full pages in every view. PageRows gives at most rows_wanted rows, so a buffer of
      // this size is large enough even if scores are added before the fetch.
      memory.Write<uint32_t>(size_word,
                             uint32_t(AnswerSize(e.specs, std::vector<uint32_t>(e.specs.size(), e.rows_wanted))));
    }
    if (handle_word != 0) memory.Write<uint32_t>(handle_word, handle);
    REX_CORE_DEBUG("[leaderboards] enumerator {:08X}: {} pivot={} rows={} views={}", handle,
                   kind == EnumKind::kByXuid ? "ByXuid" : "ByRank", pivot, e.rows_wanted, e.specs.size());
    // Moved into the table last, as the log line above still reads the request.
    g_enumerators.emplace(handle, std::move(e));
    return kResultSuccess;
  } catch (const rex::GuestError& e) {
    return Refuse("enumerator creation", e);
  }
}

uint32_t CreateByRank(rex::PPCContext& ctx, uint32_t /*first*/, uint32_t first_rank, uint32_t rows_wanted,
                      uint32_t spec_count, uint32_t specs, uint32_t size_word, uint32_t handle_word) {
  // Ranks start at 1, so a first rank of 0 is taken as the top.
  return CreateEnumerator(ctx, EnumKind::kByRank, first_rank == 0 ? 1 : first_rank, rows_wanted, spec_count, specs,
                          size_word, handle_word);
}

uint32_t CreateByXuid(rex::PPCContext& ctx, uint32_t /*first*/, uint64_t xuid, uint32_t rows_wanted,
                      uint32_t spec_count, uint32_t specs, uint32_t size_word, uint32_t handle_word) {
  return CreateEnumerator(ctx, EnumKind::kByXuid, xuid, rows_wanted, spec_count, specs, size_word, handle_word);
}

// The page of one view: from the enumerator's start, at most rows_wanted
// rows in rank order.
std::vector<AnswerRow> PageRows(const LocalStatsEnumerator& e, const LeaderboardView* view) {
  std::vector<AnswerRow> rows;
  if (view == nullptr) return rows;
  size_t start = 0;
  if (e.kind == EnumKind::kByRank) {
    // Rank to index: a page from rank 11 starts at index 10. A rank past the end of the view gives
    // an empty page.
    start = e.pivot == 0 ? 0 : size_t(e.pivot - 1);
  } else {
    auto it = std::find_if(view->begin(), view->end(), [&](const LeaderboardRow& r) { return r.xuid == e.pivot; });
    if (it != view->end()) {
      const size_t position = size_t(it - view->begin());
      // Puts the player near the middle: with 10 rows wanted and the player at index 30, the page
      // starts at 25 and shows ranks 26 to 35. At index 3 it starts at the top. A player who is
      // not in the view also gets the top rows.
      const size_t half = e.rows_wanted / 2;
      start = position > half ? position - half : 0;
    }
  }
  // Near the end of a view the page is simply shorter; it is not moved up to fill the wanted rows.
  for (size_t i = start; i < view->size() && rows.size() < e.rows_wanted; ++i) {
    rows.push_back({(*view)[i].xuid, uint32_t(i + 1), &(*view)[i]});
  }
  return rows;
}

// A handle that is not one of ours: the runtime's own enumerate answers it,
// with the flags 0 and the other arguments unchanged.
uint32_t XamEnumerateDirect(rex::PPCContext& ctx, uint32_t handle, uint32_t buffer, uint32_t size,
                            uint32_t count_word, uint32_t overlapped) {
  return rex::Call<uint32_t>(ctx, addr::kXamEnumerate, handle, 0u, buffer, size, count_word, overlapped);
}

uint32_t Enumerate(rex::PPCContext& ctx, uint32_t handle, uint32_t buffer, uint32_t size, uint32_t count_word,
                   uint32_t overlapped) {
  std::unique_lock lock(Mutex());
  auto it = g_enumerators.find(handle);
  if (it == g_enumerators.end()) {
    // Released first, so that the runtime's call does not run with the leaderboards locked.
    lock.unlock();
    return XamEnumerateDirect(ctx, handle, buffer, size, count_word, overlapped);
  }
  try {
    const rex::Memory& memory = MemoryOf(ctx);
    LocalStatsEnumerator& e = it->second;
    // These starting values are the answer for an enumerator that has already delivered.
    uint32_t result = kResultNoMoreItems;
    uint32_t items = 0;
    if (!e.delivered) {
      std::vector<AnswerView> answer;
      for (const ViewSpec& spec : e.specs) {
        const LeaderboardView* view = FindView(spec.view_id);
        answer.push_back({&spec, view != nullptr ? uint32_t(view->size()) : 0u, PageRows(e, view)});
      }
      if (size >= AnswerSize(answer)) {
        FillStatsResults(memory, buffer, answer);
        // Set only after the answer was written. A buffer that is too small, or a failed write,
        // leaves the enumerator ready for another try.
        e.delivered = true;
        items = 1;
        result = kResultSuccess;
      } else {
        result = kResultBufferTooSmall;
      }
    }
    // Written for every outcome, so the game reads 0 items when there is nothing or the buffer was
    // too small.
    if (count_word != 0) memory.Write<uint32_t>(count_word, items);
    if (overlapped != 0) {
      CompleteOverlapped(overlapped, result, items);
      return kResultPending;
    }
    return result;
  } catch (const rex::GuestError& e) {
    return Refuse("enumerate", e);
  }
}

// Lets the leaderboard screen's score read run with a locally signed-in player shown as online,
// then puts the state back. Any failure before the call is logged, and the game's function runs
// all the same.
void ReadPlayer(rex::PPCContext& ctx, uint32_t screen) {
  const uint32_t original = image::Read(image::kReadPlayerScores);
  uint32_t state_word = 0;
  bool changed = false;
  if (screen >= 0x10000 && ctx.memory != nullptr) {
    try {
      const uint32_t player = ctx.memory->Read<uint32_t>(screen + kScreenPlayerOffset);
      if (player < 4) {
        // One 64-byte record per player with the state at byte 56, so player 2's state lies 2 * 64
        // + 56 = 184 bytes after the table's start.
        state_word = image::Read(image::kPlayerSignInRecords) + kSignInRecordSize * player + kSignInStateOffset;
        const uint32_t state = ctx.memory->Read<uint32_t>(state_word);
        // Only the local state is raised; any other state is left as it is and needs no restore.
        if (state == rex::system::KernelState::kSignedInLocally) {
          ctx.memory->Write<uint32_t>(state_word, rex::system::KernelState::kSignedInOnline);
          // Set after the write, so a failed write is not followed by a restore.
          changed = true;
        }
        if (!g_read_player_logged.exchange(true)) {
          REX_CORE_INFO("[leaderboards] reading scores for player {}: sign-in state {} ({})", player,
                        changed ? 1u : state, changed ? "treated as signed in online for this read" : "left as it is");
        }
      }
    } catch (const rex::GuestError& e) {
      Refuse("score read of the leaderboard screen", e);
    }
  }
  // The state goes back also when the game's function ends by an error.
  struct Restore {
    rex::PPCContext& ctx;
    uint32_t word;
    bool changed;
    // Puts back the local state without having saved it, since `changed` is true only if that was
    // the value. The error is caught here because an exception leaving a destructor, above all
    // during unwinding, would end the process.
    ~Restore() {
      if (!changed) return;
      try {
        ctx.memory->Write<uint32_t>(word, rex::system::KernelState::kSignedInLocally);
      } catch (const rex::GuestError& e) {
        Refuse("sign-in state restore", e);
      }
    }
  } restore{ctx, state_word, changed};
  CallReplaced(ctx, original);
}

uint32_t AwardAchievements(rex::PPCContext& ctx, uint32_t count, uint32_t /*list*/, uint32_t /*overlapped*/) {
  if (AutoplayUsedInSong() && count != 0) {
    REX_CORE_INFO("[achievements] {} not awarded: Autoplay was used in this song", count);
    // The replaced function still runs, but with a count of 0 in r3, its first argument, so the
    // game gets a normal answer while nothing is awarded.
    ctx.r[3] = 0;
  }
  CallReplaced(ctx, addr::kSysWriteAchievements);
  return uint32_t(ctx.r[3]);
}

}  // namespace

// Thunk stands between the console's register calling form and the typed functions above, so their
// parameter order and widths must match the game's calls.
void LeaderboardWriteScoreOverride(rex::PPCContext& ctx, uint8_t* base) { rex::Thunk<&WriteScore>(ctx, base); }
void LeaderboardReadStatsOverride(rex::PPCContext& ctx, uint8_t* base) { rex::Thunk<&ReadStats>(ctx, base); }
void CreateEnumeratorByRankOverride(rex::PPCContext& ctx, uint8_t* base) { rex::Thunk<&CreateByRank>(ctx, base); }
void CreateEnumeratorByXuidOverride(rex::PPCContext& ctx, uint8_t* base) { rex::Thunk<&CreateByXuid>(ctx, base); }
void LeaderboardEnumerateOverride(rex::PPCContext& ctx, uint8_t* base) { rex::Thunk<&Enumerate>(ctx, base); }
void LeaderboardReadPlayerOverride(rex::PPCContext& ctx, uint8_t* base) { rex::Thunk<&ReadPlayer>(ctx, base); }
void AchievementAwardOverride(rex::PPCContext& ctx, uint8_t* base) { rex::Thunk<&AwardAchievements>(ctx, base); }

ZTR_GUEST_OVERRIDE(addr::kLiveSessionWriteStats, LeaderboardWriteScoreOverride);
ZTR_GUEST_OVERRIDE(addr::kLiveReadStats, LeaderboardReadStatsOverride);
ZTR_GUEST_OVERRIDE(addr::kLiveCreateStatsEnumeratorByRank, CreateEnumeratorByRankOverride);
ZTR_GUEST_OVERRIDE(addr::kLiveCreateStatsEnumeratorByXuid, CreateEnumeratorByXuidOverride);
ZTR_GUEST_OVERRIDE(addr::kSysEnumerate, LeaderboardEnumerateOverride);
ZTR_GUEST_OVERRIDE(image::Read(image::kReadPlayerScores), LeaderboardReadPlayerOverride);
ZTR_GUEST_OVERRIDE(addr::kSysWriteAchievements, AchievementAwardOverride);

namespace internal {
// Forgets every enumerator and restarts the handles, so handles given out earlier must not be used
// afterwards.
void ResetOverrides() {
  std::lock_guard lock(Mutex());
  g_enumerators.clear();
  g_next_handle = kFirstLocalHandle;
  g_read_player_logged = false;
}
}  // namespace internal

}  // namespace ztr::lb
