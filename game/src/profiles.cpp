/*
 * Keeps the local player profiles in memory, signs the chosen one or two into the runtime's user
 * slots and answers the settings page's commands about them. Loading fills g_state from the file
 * and repairs it; page commands then change g_state, and a save writes it out, refreshes the
 * guest's text records and hands the differences to the kernel and the input system. One
 * non-recursive mutex guards that state: the lookup, file, sign-in and text helpers expect it to
 * be held, while the public functions lock it themselves. Page commands arrive with the settings
 * command mutex already held, so that one is locked first and g_mutex second.
 */
#include "game/src/profiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "game/guest/image_data.h"
#include "game/src/guest_memory.h"
#include "game/src/settings.h"
#include "game/src/widescreen.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/kernel/notification.h"
#include "runtime/rex/kernel/xam_ui.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/system/kernel_state.h"
#include "settings/profiles_file.h"

namespace ztr {
namespace fs = std::filesystem;
namespace image = zt::guest::image;
using zt::settings::DefaultPlayerXuid;

namespace {

// The records must not overlap: controller names use 100 to 103, the eight gamertags 108 to 115,
// and the rename label follows at 116. With a larger kMaxProfiles the ninth gamertag and the label
// would share record 116.
constexpr size_t kMaxShownControllers = 4;
constexpr uint32_t kControllerNameRecord = 100;
constexpr uint32_t kGamertagRecord = 108;
constexpr uint32_t kRenameLabelRecord = 116;
constexpr size_t kGamertagLength = zt::settings::kMaxGamertagLength;
constexpr uint32_t kDialogMaxLength = 15;
// No device key is a single character: the first application always goes
// through.
constexpr const char* kNothingApplied = "\x01";

// What SyncSignIns last gave a kernel user slot. It lets a later call tell a new player from a
// renamed one and leave an unchanged slot alone.
struct SlotRecord {
  uint64_t xuid = 0;
  std::string gamertag;
};

// player1, player2 and pad_key say what is wanted; slots and applied_key say what was last handed
// to the runtime, and the difference decides what is sent. A player2 of 0 means nobody, and an
// empty pad_key means the first connected controller.
struct State {
  std::vector<ProfileRecord> profiles;
  uint64_t player1 = DefaultPlayerXuid;
  uint64_t player2 = 0;
  std::string pad_key;
  std::string applied_key = kNothingApplied;
  SlotRecord slots[2];
  std::vector<std::string> shown_controllers;
};

// Not recursive: code that holds it must not call ProfileGamertag, CurrentProfiles or anything
// else that locks it.
std::mutex g_mutex;
State g_state;
// Set when the dialog creates a profile and cleared by the page's query. It is atomic, so that
// query needs no lock.
std::atomic<bool> g_profiles_changed{false};

// --- lookups (mutex held) ------------------------------------------------

const ProfileRecord* FindProfile(uint64_t xuid) {
  // The pointer returned leads into the vector, so it is good only while the mutex stays held and
  // the list does not change.
  for (const ProfileRecord& p : g_state.profiles) {
    if (p.xuid == xuid) return &p;
  }
  return nullptr;
}

std::string GamertagLocked(uint64_t xuid) {
  const ProfileRecord* p = FindProfile(xuid);
  return p != nullptr ? p->gamertag : std::string();
}

// 1-based position of the profile in the list; 0 when it is not there.
size_t PositionOf(uint64_t xuid) {
  for (size_t i = 0; i < g_state.profiles.size(); ++i) {
    if (g_state.profiles[i].xuid == xuid) return i + 1;
  }
  return 0;
}

// --- the file --------------------------------------------------------------

// The text after '=' without leading spaces and tabs and without trailing
// spaces and carriage returns; the key loses every space.
void SplitLine(const std::string& line, std::string* key, std::string* value) {
  // The caller must have made sure there is a '='. Without one, eq + 1 would wrap to 0 and the
  // whole line would become the value. Splitting at the first '=' leaves later ones in the value,
  // so a gamertag may contain them.
  size_t eq = line.find('=');
  key->clear();
  for (char c : std::string_view(line).substr(0, eq)) {
    if (c != ' ') *key += c;
  }
  std::string_view v = std::string_view(line).substr(eq + 1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.remove_suffix(1);
  *value = std::string(v);
}

void ReadProfilesFile(const fs::path& path) {
  std::ifstream in(path);
  std::string line, key, value;
  while (in && std::getline(in, line)) {
    // The search for '=' comes first, so an empty line is skipped before line[0] is looked at.
    if (line.find('=') == std::string::npos || line[0] == '#') continue;
    SplitLine(line, &key, &value);
    if (key == "player1_controller") {
      g_state.pad_key = value == "first" ? std::string() : value;
    } else if (key == "player1") {
      g_state.player1 = zt::settings::ParseXuid(value);
    } else if (key == "player2") {
      g_state.player2 = value == "none" ? 0 : zt::settings::ParseXuid(value);
    } else if (key == "profile") {
      // The first space separates xuid and gamertag, and later spaces belong to the gamertag:
      // "E000000000000001 Ann Lee" gives "Ann Lee". A value without a space has no gamertag and is
      // passed over.
      size_t space = value.find(' ');
      if (space == std::string::npos) continue;
      ProfileRecord p{zt::settings::ParseXuid(std::string_view(value).substr(0, space)),
                      CleanGamertag(std::string_view(value).substr(space + 1))};
      // Of two lines with the same xuid the first one wins, and profiles past the eighth are
      // dropped. An xuid of 0 must stay out of the list because player2 uses it for nobody.
      if (p.xuid != 0 && !p.gamertag.empty() && FindProfile(p.xuid) == nullptr &&
          g_state.profiles.size() < kMaxProfiles) {
        g_state.profiles.push_back(std::move(p));
      }
    }
  }
}

// Writes the state as a whole, whichever part prompted the call. If the write fails, that is
// logged and the state in memory stays in force.
void SaveProfiles() {
  zt::settings::IniLines lines{std::string(zt::settings::kProfilesHeader)};
  for (const ProfileRecord& p : g_state.profiles) {
    lines.push_back("profile = " + zt::settings::FormatXuid(p.xuid) + " " + p.gamertag);
  }
  lines.push_back("player1 = " + zt::settings::FormatXuid(g_state.player1));
  lines.push_back(g_state.player2 == 0 ? std::string("player2 = none")
                                       : "player2 = " + zt::settings::FormatXuid(g_state.player2));
  lines.push_back("player1_controller = " + (g_state.pad_key.empty() ? std::string("first") : g_state.pad_key));
  const fs::path path = ProfilesFilePath();
  std::error_code cause;
  if (!zt::settings::WriteProfilesFile(lines, path, nullptr, &cause)) {
    REX_CORE_WARN("[profiles] failed to save {}: {}", zt::settings::PathToUtf8(path), cause.message());
  }
}

// --- sign-in and controllers (mutex held) ----------------------------------

// The players sign in to the online service (state 2): the local
// leaderboards, sessions and friends list are that service here, and the
// session start, the score write and the score read all ask for it.
uint32_t SyncSignIns() {
  rex::system::KernelState* ks = rex::system::kernel_state();
  // Without a kernel nothing is recorded in the slots, so the next call still sees the difference
  // and signs the players in then.
  if (ks == nullptr) return 0;
  if (g_state.player2 == g_state.player1) g_state.player2 = 0;
  uint32_t note = 0;
  SlotRecord& s0 = g_state.slots[0];
  const std::string tag1 = GamertagLocked(g_state.player1);
  // Another xuid is a sign-in change, while the same xuid with another gamertag is a profile
  // change. Storing the pair in s0 makes a repeated call send nothing.
  if (g_state.player1 != s0.xuid || tag1 != s0.gamertag) {
    ks->SignInUser(0, g_state.player1, tag1, rex::system::KernelState::kSignedInOnline);
    note = g_state.player1 != s0.xuid ? rex::kernel::kNotifySignInChanged : rex::kernel::kNotifyProfileChanged;
    s0 = {g_state.player1, tag1};
  }
  SlotRecord& s1 = g_state.slots[1];
  const std::string tag2 = g_state.player2 != 0 ? GamertagLocked(g_state.player2) : std::string();
  if (g_state.player2 != s1.xuid || tag2 != s1.gamertag) {
    if (g_state.player2 != 0) {
      ks->SignInUser(1, g_state.player2, tag2, rex::system::KernelState::kSignedInOnline);
    } else {
      ks->SignOutUser(1);
    }
    // One code has to cover both slots, and the sign-in change outranks the profile change. If
    // Player 1 was renamed and Player 2 left, the code from above is replaced; if Player 2 was
    // only renamed, a code already set stays.
    if (g_state.player2 != s1.xuid) {
      note = rex::kernel::kNotifySignInChanged;
    } else if (note == 0) {
      note = rex::kernel::kNotifyProfileChanged;
    }
    s1 = {g_state.player2, tag2};
  }
  return note;
}

void ApplyPadLocked() {
  if (g_state.pad_key == g_state.applied_key) return;
  rex::input::InputSystem* input = rex::input::input_system();
  // applied_key is left as it was, so a later call tries again once there is an input system.
  if (input == nullptr) return;
  input->SetPlayerOrder(g_state.pad_key.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{g_state.pad_key});
  g_state.applied_key = g_state.pad_key;
  REX_CORE_INFO("[profiles] Player 1 controller: {}", g_state.pad_key.empty() ? "first connected" : g_state.pad_key);
}

// --- text records (mutex held) ---------------------------------------------

void WriteProfileTexts() {
  const rex::Memory* memory = TextMemory();
  if (memory == nullptr) return;
  // Runs over the eight records rather than the existing profiles, which blanks the records no
  // profile uses.
  for (size_t i = 0; i < kMaxProfiles; ++i) {
    WriteTextRecord(*memory, kGamertagRecord + uint32_t(i),
                    i < g_state.profiles.size() ? std::string_view(g_state.profiles[i].gamertag) : "");
  }
  WriteTextRecord(*memory, kRenameLabelRecord, " ");
}

// The minimum lengths 21 and 12 are one more than the endings' 20 and 11 characters, so a cut
// leaves at least one character: "Pad Wireless Controller" becomes "Pad". What is still longer
// than 24 bytes is cut to 24, and an empty name becomes "Controller".
std::string ControllerDisplayName(std::string name) {
  auto cut_ending = [&](std::string_view ending, size_t min_length) {
    if (name.size() >= min_length && std::string_view(name).ends_with(ending)) name.resize(name.size() - ending.size());
  };
  cut_ending(" Wireless Controller", 21);
  cut_ending(" Controller", 12);
  if (name.size() >= 25) name.resize(24);
  return name.empty() ? std::string("Controller") : name;
}

// Needs g_mutex held. Entry i of shown_controllers, text record 100 + i and page choice i + 1
// stand for the same controller; ControllerCommand relies on that until the next refresh, so the
// list and the records are filled in one pass.
void ShowControllers() {
  WriteProfileTexts();
  g_state.shown_controllers.clear();
  rex::input::InputSystem* input = rex::input::input_system();
  std::vector<rex::input::ControllerInfo> all =
      input != nullptr ? input->ListControllers() : std::vector<rex::input::ControllerInfo>{};
  const rex::Memory* memory = TextMemory();
  for (const rex::input::ControllerInfo& c : all) {
    if (g_state.shown_controllers.size() >= kMaxShownControllers) break;
    if (memory != nullptr) {
      WriteTextRecord(*memory, kControllerNameRecord + uint32_t(g_state.shown_controllers.size()),
                      ControllerDisplayName(c.name));
    }
    g_state.shown_controllers.push_back(rex::input::DeviceKey(all, c));
  }
}

// --- dialogs -----------------------------------------------------------------

void Rename(uint64_t xuid) {
  // Callers must not hold g_mutex, since this function locks it. Only a copy of the gamertag
  // leaves the locked block, and the dialog opens without the lock because its callback takes it.
  std::string current;
  {
    std::lock_guard lock(g_mutex);
    const ProfileRecord* p = FindProfile(xuid);
    if (p == nullptr) return;
    current = p->gamertag;
  }
  rex::kernel::xam::ShowTextEntryDialog(
      "Rename profile", "New gamertag (up to 15 characters).", current, kDialogMaxLength,
      [xuid](bool accepted, std::string text) {
        // Cleaning can leave nothing, for example when only spaces were typed, so the test for an
        // empty tag has to follow it.
        std::string tag = CleanGamertag(text);
        if (!accepted || tag.empty()) return;
        uint32_t note = 0;
        {
          std::lock_guard lock(g_mutex);
          // Looked up afresh, because the list may have changed while the dialog was open.
          auto it = std::find_if(g_state.profiles.begin(), g_state.profiles.end(),
                                 [&](const ProfileRecord& p) { return p.xuid == xuid; });
          if (it == g_state.profiles.end()) return;
          REX_CORE_INFO("[profiles] renamed {} to {}", it->gamertag, tag);
          it->gamertag = tag;
          SaveProfiles();
          WriteProfileTexts();
          note = SyncSignIns();
        }
        // Announced after the lock is released, so g_mutex is not held while the kernel passes the
        // notification on.
        BroadcastSignInChange(note);
      });
}

// Needs g_mutex held, because each draw is checked against the list. The top digit E is fixed and
// the low 40 bits are random: a draw of 0x1234567890ABCDEF gives 0xE000007890ABCDEF. The result
// cannot be 0, the value that means nobody.
uint64_t NewXuid() {
  std::random_device source;
  const uint64_t entropy = (uint64_t(source()) << 32) | uint64_t(source());
  const uint64_t now = uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  std::mt19937_64 draw(now ^ entropy);
  uint64_t xuid;
  do {
    xuid = 0xE000000000000000ull | (draw() & 0xFFFFFFFFFFull);
  } while (FindProfile(xuid) != nullptr);
  return xuid;
}

void Create() {
  {
    std::lock_guard lock(g_mutex);
    if (g_state.profiles.size() >= kMaxProfiles) {
      REX_CORE_INFO("[profiles] already {} profiles, the most there can be", kMaxProfiles);
      return;
    }
  }
  rex::kernel::xam::ShowTextEntryDialog(
      "New profile", "Gamertag for the new profile (up to 15 characters).", "", kDialogMaxLength,
      [](bool accepted, std::string text) {
        std::string tag = CleanGamertag(text);
        if (!accepted || tag.empty()) return;
        std::lock_guard lock(g_mutex);
        // Tested again, because the list may have filled up while the dialog was open.
        if (g_state.profiles.size() >= kMaxProfiles) return;
        const uint64_t xuid = NewXuid();
        g_state.profiles.push_back({xuid, tag});
        REX_CORE_INFO("[profiles] created {} ({:016X})", tag, xuid);
        SaveProfiles();
        WriteProfileTexts();
        // The new profile is not a player yet, so no sign-in follows. The flag lets the page's
        // next query learn that its choices have grown.
        g_profiles_changed = true;
      });
}

void SaveFromPage() {
  uint32_t note = 0;
  {
    std::lock_guard lock(g_mutex);
    // Settled before the write, so the file does not name one profile for both players. Player 1
    // keeps it.
    if (g_state.player2 == g_state.player1) g_state.player2 = 0;
    SaveProfiles();
    WriteProfileTexts();
    note = SyncSignIns();
    ApplyPadLocked();
  }
  BroadcastSignInChange(note);
}

// --- commands ----------------------------------------------------------------

int ChoiceNumber(std::string_view value) { return std::atoi(std::string(value).c_str()); }

std::string Str(uint32_t record) { return "STR" + std::to_string(record); }

std::string ControllerCommand(std::string_view command, std::string_view value) {
  std::lock_guard lock(g_mutex);
  const std::vector<std::string>& shown = g_state.shown_controllers;
  if (command == "ztvx.get") {
    // A chosen controller that is not among those shown, perhaps because it is unplugged, is
    // reported as choice 1. pad_key itself is kept.
    auto it = std::find(shown.begin(), shown.end(), g_state.pad_key);
    return g_state.pad_key.empty() || it == shown.end() ? "1" : std::to_string(it - shown.begin() + 1);
  }
  if (command == "ztvx.label") {
    if (shown.empty()) return "ZTVX_NONE";
    // Text without a number reads as 0 and is clamped to 1, so the answers run from STR100 to
    // STR103.
    int k = std::clamp(ChoiceNumber(value), 1, int(kMaxShownControllers));
    return Str(kControllerNameRecord - 1 + uint32_t(k));
  }
  if (command == "ztvx.choices") return shown.empty() ? "1" : std::to_string(shown.size());
  if (command == "ztvx.default") return "1";
  if (command == "ztvx.set") {
    int k = ChoiceNumber(value);
    // Choice 1 with an empty pad_key changes nothing; otherwise confirming the displayed value
    // would tie Player 1 to that one device instead of the first connected. The new key reaches
    // the input system with the next ApplyPadLocked, not here.
    if (k >= 1 && size_t(k) <= shown.size() && !(k == 1 && g_state.pad_key.empty())) {
      g_state.pad_key = shown[size_t(k) - 1];
    }
    return "ok";
  }
  return {};
}

std::string LabelCommand(std::string_view item, std::string_view value) {
  if (item == "action:rename_p1" || item == "action:rename_p2") return Str(kRenameLabelRecord);
  if (item == "action:new_profile") return "ZTVX_CREATE";
  const int k = ChoiceNumber(value);
  // Choice 1 of Player 1 is STR108. Player 2's choices have None in front, so there choice 2 is
  // STR108 and choice 9 is STR115.
  if (item == "profile_p1") return k >= 1 && k <= int(kMaxProfiles) ? Str(kGamertagRecord - 1 + uint32_t(k)) : "";
  if (item == "profile_p2") {
    if (k == 1) return "ZTVX_NONE";
    return k >= 2 && k <= int(kMaxProfiles) + 1 ? Str(kGamertagRecord - 2 + uint32_t(k)) : "";
  }
  return {};
}

// The rename branches copy the xuid and release g_mutex before they call Rename, which locks it
// again. The answer is "ok" whether or not a dialog opened.
std::string ActionCommand(std::string_view action) {
  if (action == "rename_p1") {
    uint64_t p1;
    {
      std::lock_guard lock(g_mutex);
      p1 = g_state.player1;
    }
    Rename(p1);
  } else if (action == "rename_p2") {
    uint64_t p2;
    {
      std::lock_guard lock(g_mutex);
      p2 = g_state.player2;
    }
    if (p2 != 0) Rename(p2);
  } else if (action == "new_profile") {
    Create();
  }
  return "ok";
}

// get / choices / default / set of profile_p1, and of profile_p2 (also for
// the action items, which the interface does not ask).
std::string ProfileItemCommand(std::string_view command, bool player1, std::string_view value) {
  std::lock_guard lock(g_mutex);
  const size_t n = g_state.profiles.size();
  if (command == "ztvx.choices") return std::to_string(player1 ? n : n + 1);
  if (command == "ztvx.default") return "1";
  if (command == "ztvx.get") {
    if (player1) {
      size_t pos = PositionOf(g_state.player1);
      // A player missing from the list is shown as the first profile. That is choice 1 here and
      // choice 2 for Player 2, whose choice 1 is None.
      return std::to_string(pos == 0 ? 1 : pos);
    }
    if (g_state.player2 == 0) return "1";
    size_t pos = PositionOf(g_state.player2);
    return std::to_string(pos == 0 ? 2 : pos + 1);
  }
  if (command == "ztvx.set") {
    const int k = std::max(ChoiceNumber(value), 0);
    if (player1) {
      // A profile the other player holds is refused, which keeps the two apart. The answer is
      // still "ok", and the next get shows the old choice.
      if (k >= 1 && size_t(k) <= n && g_state.profiles[size_t(k) - 1].xuid != g_state.player2) {
        g_state.player1 = g_state.profiles[size_t(k) - 1].xuid;
      }
    } else if (k == 1) {
      g_state.player2 = 0;
    } else if (k >= 2 && size_t(k) <= n + 1 && g_state.profiles[size_t(k) - 2].xuid != g_state.player1) {
      // Choice 3 is the second profile, index 1, because None takes choice 1.
      g_state.player2 = g_state.profiles[size_t(k) - 2].xuid;
    }
    return "ok";
  }
  return {};
}

}  // namespace

fs::path ProfilesFilePath() { return rex::filesystem::GetUserFolder() / "zantorra" / "profiles.ini"; }

std::string CleanGamertag(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  size_t start = out.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  out = out.substr(start, out.find_last_not_of(' ') - start + 1);
  if (out.size() > kGamertagLength) out.resize(kGamertagLength);
  return out;
}

void LoadProfiles() {
  // From now on the settings page's profile commands come here.
  SetCommandRoute(CommandModule::kProfiles, {&ProfilesCommand, &IsProfileItem, nullptr});
  // Locked only after SetCommandRoute has returned. That call takes the command mutex, and page
  // commands take the command mutex before this one, so holding g_mutex across it would reverse
  // the order and could deadlock.
  std::lock_guard lock(g_mutex);
  g_state.profiles.clear();
  g_state.player1 = DefaultPlayerXuid;
  g_state.player2 = 0;
  ReadProfilesFile(ProfilesFilePath());
  // From here on the list cannot be empty: it holds either the default profile or eight others.
  // The front() below depends on that.
  if (FindProfile(DefaultPlayerXuid) == nullptr && g_state.profiles.size() < kMaxProfiles) {
    g_state.profiles.insert(g_state.profiles.begin(), ProfileRecord{DefaultPlayerXuid, "User"});
  }
  if (FindProfile(g_state.player1) == nullptr) g_state.player1 = g_state.profiles.front().xuid;
  if (g_state.player2 != 0 && (FindProfile(g_state.player2) == nullptr || g_state.player2 == g_state.player1)) {
    g_state.player2 = 0;
  }
  SaveProfiles();
  REX_CORE_INFO("[profiles] {} profile(s); Player 1 {}, Player 2 {}", g_state.profiles.size(),
                GamertagLocked(g_state.player1), g_state.player2 != 0 ? GamertagLocked(g_state.player2) : "none");
}

// The code SyncSignIns returns is dropped, but the slots are recorded, so a later save without
// changes has nothing to announce either.
void ApplyProfileSignIns() {
  std::lock_guard lock(g_mutex);
  SyncSignIns();
  ApplyPadLocked();
}

std::string ProfileGamertag(uint64_t xuid) {
  std::lock_guard lock(g_mutex);
  return GamertagLocked(xuid);
}

void BroadcastSignInChange(uint32_t notification) {
  rex::system::KernelState* ks = rex::system::kernel_state();
  if (notification == 0 || ks == nullptr) return;
  ks->BroadcastNotification(notification,
                            notification == rex::kernel::kNotifySignInChanged ? ks->signed_in_mask() : 1u);
}

bool IsProfileItem(std::string_view item) {
  return item == "profile_p1" || item == "profile_p2" || item == "controller_p1" || item.starts_with("action:");
}

std::string ProfilesCommand(std::string_view command, std::string_view item, std::string_view value) {
  // Reading and clearing are one step. Several profiles created between two queries give a single
  // "1".
  if (command == "ztvx.profiles.changed") return g_profiles_changed.exchange(false) ? "1" : "0";
  if (command == "ztvx.profiles.show") {
    std::lock_guard lock(g_mutex);
    ShowControllers();
    return "ok";
  }
  // Must come before the label test: ControllerCommand answers its own labels, and LabelCommand
  // would return empty text for this item.
  if (item == "controller_p1") return ControllerCommand(command, value);
  if (command == "ztvx.label") return LabelCommand(item, value);
  if (command == "ztvx.profiles.save") {
    SaveFromPage();
    return "ok";
  }
  if (command == "ztvx.action") return ActionCommand(item);
  if (item == "profile_p1" || item == "profile_p2" || item.starts_with("action:")) {
    return ProfileItemCommand(command, item == "profile_p1", value);
  }
  return {};
}

ProfilesSnapshot CurrentProfiles() {
  std::lock_guard lock(g_mutex);
  return {g_state.profiles, g_state.player1, g_state.player2, g_state.pad_key};
}

namespace internal {
void ResetProfilesState() {
  std::lock_guard lock(g_mutex);
  // A fresh State also empties the slots and restores the unmatched applied_key, so the next
  // sign-in and controller choice are sent in full.
  g_state = State{};
  g_profiles_changed = false;
}
}  // namespace internal

}  // namespace ztr
