/*
 * Hooks three guest functions so that drawing a song-list entry also draws the track's length and
 * tempo. The list-entry hook opens a capture window, the text-lookup hook notes the track number
 * asked for inside it, and the next text draw takes that number, draws the title and adds its two
 * texts through the same replaced draw function. Lengths and tempos come from chart files, which
 * are indexed once by lower-case name, and the results are cached by title. This state sits in one
 * plain struct without a lock, so the hooks have to run on one thread.
 */
#include "game/src/song_length.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

#include "game/guest/image_data.h"
#include "game/guest/image_data_text.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/font_records.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "game/src/zantorra_app.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {

namespace fs = std::filesystem;
namespace image = zt::guest::image;
namespace ui = zt::guest::ui;

HostFlag<bool> g_show_flag("show_song_length", true, "Show each track's length on the song lists");
HostFlag<double> g_offset_flag("song_length_offset", 204,
                               "How far from the title's centre the track length starts (to the left) and the "
                               "tempo ends (to the right), in layout units");
HostFlag<double> g_scale_flag("song_info_scale", 0.82,
                              "Size of the track length and tempo, as a part of the title's size");
HostFlag<double> g_drop_flag("song_info_drop", 0,
                             "Moves the track length and tempo down (negative: up) within the bar, layout units");

constexpr uint32_t kTextRecordSize = 256;
constexpr uint32_t kInfoRecord = 124;  // the module's text; its id text in the record after it
// Highest track number taken from a lookup. It lies below kInfoRecord, so the texts written there
// do not overwrite a title read here.
constexpr int32_t kMaxTrack = 119;
constexpr size_t kMaxTitle = 63;
constexpr int kChartLines = 12;
constexpr size_t kMaxChartLine = 4096;
constexpr std::string_view kChartEnding = "_easy.lvl";
// Larger values (and infinities) are no tempo or length; they would not
// convert to a whole number.
constexpr double kMaxValue = 1e9;

struct State {
  bool capturing = false;
  // -1 when no title is waiting to be drawn.
  int32_t current_track = -1;
  bool on_leaderboards = false;
  // Set by the first search even when it finds nothing, so a missing folder is not searched for
  // again.
  bool folder_known = false;
  fs::path content_folder;
  std::optional<fs::path> folder_override;
  bool charts_built = false;
  std::map<std::string, fs::path> charts;
  // Keyed by title text; titles without a chart are kept too, as empty entries.
  std::map<std::string, SongInfo> cache;
};
State g;

uint32_t TextRecords() { return image::Read(image::kTextRecords); }
uint32_t FontAddress() { return image::Read(image::kFont); }
// The pair added to every text's place: the font transform's translation.
uint32_t FontOffsetPair() { return FontAddress() + uint32_t(offsetof(ui::Font, transform)) + 48; }

// A guest address that cannot be read gives nullopt instead of letting the error escape into the
// game's call.
std::optional<std::string> ReadText(const rex::Memory& m, uint32_t address, uint32_t max) {
  try {
    return m.ReadCString(address, max);
  } catch (const rex::GuestError&) {
    return std::nullopt;
  }
}

// The test override wins, then the game_data_root flag, then a search starting at the program's
// folder.
fs::path GameContentFolder() {
  if (g.folder_override) return *g.folder_override;
  if (!g.folder_known) {
    g.folder_known = true;
    fs::path root(rex::cvar::GetFlagByName("game_data_root"));
    if (root.empty()) root = FindGameDataFolder(rex::filesystem::GetExecutableFolder());
    if (!root.empty()) g.content_folder = root / "Content";
  }
  return g.content_folder;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can be; hence the cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const std::map<std::string, fs::path>& Charts() {
  if (g.charts_built) return g.charts;
  g.charts_built = true;
  // The content folder is walked first and try_emplace keeps the first entry, so on equal names
  // its chart wins over one in the user folder.
  for (const fs::path& root : {GameContentFolder(), rex::filesystem::GetUserFolder() / "zantorra"}) {
    std::error_code ec;
    // symlink_status does not follow links, so a root that is itself a link is passed over.
    if (root.empty() || !fs::is_directory(fs::symlink_status(root, ec)) || ec) continue;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    // An error ends the walk of this root but keeps the charts found so far.
    for (; !ec && it != end; it.increment(ec)) {
      const std::string name = Lower(it->path().filename().string());
      // The size test leaves at least one character for the key: "Abc_Easy.lvl" becomes "abc",
      // while a bare "_easy.lvl" is ignored.
      if (name.size() > kChartEnding.size() && name.ends_with(kChartEnding)) {
        g.charts.try_emplace(name.substr(0, name.size() - kChartEnding.size()), it->path());
      }
    }
  }
  REX_CORE_INFO("[songs] found {} chart files to read track lengths from", g.charts.size());
  return g.charts;
}

// A missing or unreadable chart gives an empty SongInfo, which the caller caches like a good one.
SongInfo InfoFor(const std::string& title) {
  SongInfo info;
  const auto& charts = Charts();
  if (auto it = charts.find(ChartKey(title)); it != charts.end()) {
    std::ifstream file(it->second, std::ios::binary);
    if (file) info = ReadChartInfo(file);
  }
  REX_CORE_INFO("[songs] '{}': length {}, {} BPM", title, info.length.empty() ? "unknown" : info.length, info.tempo);
  return info;
}

// The registers of the title's draw that the module's texts reuse.
struct KeptDraw {
  uint64_t r4, r7, r8, r9, r10;
  double f1, f2, f3;
};

// Puts the text into a spare record of the game's own table and sends it through the game's
// lookup, formatting and draw. Record 124 starts at 124 * 256 = 31744 bytes, and its id "STR124"
// goes into the record at 32000.
void DrawSongInfoText(rex::PPCContext& ctx, const KeptDraw& kept, const std::string& text, uint32_t alignment,
                      float x_shift) {
  if (text.empty()) return;
  const rex::Memory& m = *ctx.memory;
  const uint32_t records = TextRecords();
  const uint32_t record = records + kInfoRecord * kTextRecordSize;
  const uint32_t id = record + kTextRecordSize;
  m.WriteCString(record, text);
  m.WriteCString(id, fmt::format("STR{}", kInfoRecord));
  uint32_t prepared = rex::Call<uint32_t>(ctx, image::Read(image::kLookupTextEntry), records, id);
  prepared = rex::Call<uint32_t>(ctx, image::Read(image::kFontPrepareTextEntry), FontAddress(),
                                 image::kTextFormatWide.address, prepared);
  // The two calls above may overwrite the argument registers, so each one the draw needs is set
  // again from the title's values.
  ctx.r[3] = FontAddress();
  ctx.r[4] = kept.r4;
  ctx.r[5] = prepared;
  ctx.r[6] = alignment;
  ctx.r[7] = kept.r7;
  ctx.r[8] = kept.r8;
  ctx.r[9] = kept.r9;
  ctx.r[10] = kept.r10;
  ctx.f[1] = std::clamp(g_scale_flag.get(), 0.3, 1.5) * kept.f1;
  ctx.f[2] = kept.f2;
  ctx.f[3] = kept.f3;
  const uint32_t pair = FontOffsetPair();
  const float x = m.Read<float>(pair), y = m.Read<float>(pair + 4);
  // The draw adds this pair to the text's place, so the text is moved by changing the pair for one
  // call. Other texts use the same pair, which is why the old values are written back afterwards.
  m.Write<float>(pair, x + x_shift);
  m.Write<float>(pair + 4, y + float(g_drop_flag.get()));
  CallReplaced(ctx, image::Read(image::kDrawTextEntry));
  m.Write<float>(pair, x);
  m.Write<float>(pair + 4, y);
}

double ScrollSpeed() {
  const std::string text = rex::cvar::GetFlagByName("scroll_speed");
  const double s = std::strtod(text.c_str(), nullptr);
  // Text that does not start with a number reads as 0 and is raised to 0.25.
  return std::clamp(s, 0.25, 8.0);
}

void SongListEntryOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  g.capturing = true;
  g.current_track = -1;
  try {
    CallReplaced(ctx, image::Read(image::kDrawListElementEntry));
  } catch (...) {
    // The window must close on an exception too; otherwise lookups outside the list would be taken
    // for track titles.
    g.capturing = false;
    throw;
  }
  g.capturing = false;
}

void TrackIdCaptureOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const uint32_t records = uint32_t(ctx.r[3]);
  const uint32_t id = uint32_t(ctx.r[4]);
  if (g.capturing && records == TextRecords() && id >= 0x10000 && ctx.memory != nullptr) {
    // A later lookup in the same table cancels the earlier one, so a title counts only if no other
    // text was looked up before the draw.
    g.current_track = -1;
    std::optional<std::string> text = ReadText(*ctx.memory, id, 16);
    if (text && text->size() > 3 && text->starts_with("TRK") && std::isdigit(static_cast<unsigned char>((*text)[3]))) {
      int64_t n = 0;
      // The loop stops as soon as the number passes kMaxTrack, so a long run of digits cannot
      // overflow: "TRK12" gives 12, and "TRK1200" stops at 120 and is refused below.
      for (size_t i = 3; i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])) && n <= kMaxTrack;
           ++i) {
        n = n * 10 + ((*text)[i] - '0');
      }
      if (n <= kMaxTrack) g.current_track = int32_t(n);
    }
  }
  CallReplaced(ctx, image::Read(image::kLookupTextEntry));
}

void SongInfoOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const int32_t track = g.current_track;
  // Taken before any test, so one lookup leads to at most one pair of extra texts, whichever way
  // this call ends.
  g.current_track = -1;
  // Register 6 is the alignment; only a draw with alignment 1 in the main font is taken for the
  // title. Anything else goes to the game unchanged.
  if (!g.capturing || track < 0 || !g_show_flag.get() || g.on_leaderboards || uint32_t(ctx.r[3]) != FontAddress() ||
      uint32_t(ctx.r[6]) != 1 || ctx.memory == nullptr) {
    CallReplaced(ctx, image::Read(image::kDrawTextEntry));
    return;
  }
  // Copied before the title is drawn, because that call may change these registers.
  const KeptDraw kept{ctx.r[4], ctx.r[7], ctx.r[8], ctx.r[9], ctx.r[10], ctx.f[1], ctx.f[2], ctx.f[3]};
  CallReplaced(ctx, image::Read(image::kDrawTextEntry));

  const uint32_t record = TextRecords() + uint32_t(track) * kTextRecordSize;
  const std::string title = ReadText(*ctx.memory, record, kMaxTitle).value_or("");
  auto it = g.cache.find(title);
  if (it == g.cache.end()) it = g.cache.emplace(title, InfoFor(title)).first;
  const SongInfo info = it->second;
  const float offset = float(g_offset_flag.get());
  // Alignment 0 with a shift to the left for the length, alignment 2 with a shift to the right for
  // the tempo below.
  DrawSongInfoText(ctx, kept, info.length, 0, -offset);
  if (info.tempo > 0) {
    // Adding 0.5 rounds to the nearest whole number: 125 BPM at scroll speed 1.5 is 187.5 and
    // shows as 188.
    const int tempo = int(ScrollSpeed() * info.tempo + 0.5);
    DrawSongInfoText(ctx, kept, fmt::format("{}", tempo), 2, offset);
  }
}

ZTR_GUEST_OVERRIDE(image::Read(image::kDrawListElementEntry), SongListEntryOverride);
ZTR_GUEST_OVERRIDE(image::Read(image::kLookupTextEntry), TrackIdCaptureOverride);
ZTR_GUEST_OVERRIDE(image::Read(image::kDrawTextEntry), SongInfoOverride);

}  // namespace

SongInfo ReadChartInfo(std::istream& chart) {
  SongInfo info;
  std::string line;
  for (int n = 0; n < kChartLines && chart; ++n) {
    // One line up to the bound; the rest of a longer line is passed over.
    line.clear();
    int c;
    while ((c = chart.get()) != EOF && c != '\n') {
      if (line.size() < kMaxChartLine) line += char(c);
    }
    // strtod skips blanks after the seven-letter key and stops at the first character that is not
    // part of the number, such as a carriage return.
    if (line.size() >= 7 && line.starts_with("SongBPM")) {
      const double v = std::strtod(line.c_str() + 7, nullptr);
      if (v > 0 && v < kMaxValue) info.tempo = v;
    } else if (line.size() >= 10 && line.starts_with("SongLength")) {
      const double v = std::strtod(line.c_str() + 10, nullptr);
      // The comparison also refuses NaN, and a refused value leaves the field as it was.
      if (v > 0 && v < kMaxValue) {
        // Rounded to whole seconds first: 184.6 becomes 185, shown as "3:05".
        const int64_t seconds = int64_t(v + 0.5);
        info.length = fmt::format("{}:{:02}", seconds / 60, seconds % 60);
      }
    }
    // Tested after the line is used, so a last line without a line end still counts.
    if (c == EOF) break;
  }
  return info;
}

std::string ChartKey(std::string_view title) {
  std::string key = Lower(std::string(title));
  // "Blue.Sky" and "BLUE" both give "blue".
  if (size_t dot = key.find('.'); dot != std::string::npos) key.resize(dot);
  return key;
}

void SongLengthNoteUiScript(const char* name) {
  if (name == nullptr) return;
  const std::string_view n(name);
  if (n.starts_with("Main\\") || n.starts_with("Main/")) {
    // Five characters are skipped, the length of "Main" and its separator. "Main\LbTop" sets the
    // flag and another Main script clears it; names outside Main and Ingame leave it alone, so
    // scripts loaded along with a leaderboard do not end it.
    g.on_leaderboards = n.substr(5).starts_with("Lb") || n.substr(5).starts_with("Leaderboards");
  } else if (n.starts_with("Ingame")) {
    g.on_leaderboards = false;
  }
}

namespace internal {
// Drops the folder override as well, so a test sets its folder after this call and before the
// first title is drawn, since the chart index is then kept.
void ResetSongLength() { g = State{}; }
void SetSongContentFolder(std::filesystem::path folder) { g.folder_override = std::move(folder); }
}  // namespace internal

}  // namespace ztr
