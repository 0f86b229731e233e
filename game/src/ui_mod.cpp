/*
 * Hooks three guest functions around the game's Lua interface. The strings-file hook remembers the
 * text pool and Lua state of a load, and the next script load uses them to parse the port's own
 * strings into the same table. The script-load hook then tries a file from the ui_scripts folder
 * and goes back to the game's loader when there is none. The gcinfo hook answers commands that
 * start with "ztvx." with a string and passes other calls on. Data handed to the game is first
 * copied into guest memory and freed after the call.
 */
#include "game/src/ui_mod.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "console/exports.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "game/src/settings.h"
#include "game/src/widescreen.h"
#include "runtime/rex/confined_path.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/stack.h"

namespace ztr {
namespace {

namespace fs = std::filesystem;
namespace image = zt::guest::image;
namespace addr = zt::console::addr;

HostFlag<bool> g_ui_mods("ui_mods", true,
                         "Load replacement UI scripts (ui_scripts folder) and the Vornax settings screen");

// These three numbers are the ones Lua 5.1 defines for its globals pseudo-index and for the number
// and string types.
constexpr int32_t kLuaGlobalsIndex = -10002;
constexpr int32_t kLuaTypeNumber = 3;
constexpr int32_t kLuaTypeString = 4;
constexpr uint32_t kMaxText = 1024;
constexpr uint32_t kFileObjectSize = 64;
constexpr uint32_t kPoolLockOffset = 4008;
constexpr std::string_view kOrigPrefix = "orig:";

// The last strings-file load, taken by the next script load.
std::atomic<uint32_t> g_pool{0};
std::atomic<uint32_t> g_state{0};
// 1 while a strings-file load waits for the port's strings; set after the pool and state, and
// cleared by whoever takes them.
std::atomic<uint8_t> g_pending{0};

struct FolderState {
  // Guards every other field here.
  std::mutex mutex;
  bool known = false;
  fs::path folder;
  std::optional<fs::path> override_folder;
  // Script names already warned about, so a large file is reported once and not on each load.
  std::set<std::string> oversize_logged;
};
FolderState g_folder;

std::optional<std::string> ReadText(const rex::Memory& m, uint32_t address, uint32_t max) {
  try {
    return m.ReadCString(address, max);
  } catch (const rex::GuestError&) {
    return std::nullopt;
  }
}

uint32_t GuestNew(rex::PPCContext& ctx, uint32_t size) { return rex::Call<uint32_t>(ctx, addr::kOperatorNew, size); }
void GuestDelete(rex::PPCContext& ctx, uint32_t block) { rex::Call(ctx, addr::kOperatorDelete, block); }

// The text of the Lua value at `index`, at most kMaxText bytes.
std::string LuaText(rex::PPCContext& ctx, uint32_t state, int32_t index) {
  // The word on the guest stack receives the length. Lua strings may contain zero bytes, so the
  // text is read by length and not up to a terminator.
  rex::StackScope length_word(ctx, 16);
  ctx.memory->Write<uint32_t>(length_word.address(), 0);
  const uint32_t text =
      rex::Call<uint32_t>(ctx, image::Read(image::kLuaToLString), state, index, length_word.address());
  // Lua gives null for values that are neither strings nor numbers.
  if (text == 0) return {};
  const uint32_t length = std::min(ctx.memory->Read<uint32_t>(length_word.address()), kMaxText);
  std::string out(length, '\0');
  try {
    ctx.memory->ReadBytes(text, out.data(), length);
  } catch (const rex::GuestError&) {
    return {};
  }
  return out;
}

void AddStringsIfNeeded(rex::PPCContext& ctx) {
  // The exchange claims the request, so the strings are added at most once per strings-file load,
  // and a return further down does not try again.
  if (g_pending.exchange(0) != 1) return;
  const uint32_t pool = g_pool.load(), state = g_state.load();
  if (pool == 0 || state == 0) return;
  const std::string bytes = PortStringsFileBytes(PortStringTable());
  // The header and the file's bytes share one block, so one delete frees both.
  const uint32_t block = GuestNew(ctx, kFileObjectSize + uint32_t(bytes.size()));
  if (block == 0) return;
  const rex::Memory& m = *ctx.memory;
  m.Fill(block, 0, kFileObjectSize);
  m.Write<uint8_t>(block + 1, 1);
  m.Write<uint32_t>(block + 8, 0);
  // The data pointer aims just past the header, and the byte count follows it.
  m.Write<uint32_t>(block + 12, block + kFileObjectSize);
  m.Write<uint32_t>(block + 16, uint32_t(bytes.size()));
  m.WriteBytes(block + kFileObjectSize, bytes.data(), uint32_t(bytes.size()));
  const uint32_t lock = pool + kPoolLockOffset;
  rex::Call(ctx, addr::kRtlEnterCriticalSection, lock);
  try {
    // Pushes the string key table, which the parser needs on the Lua stack; setting the top to -2
    // afterwards pops one value and leaves the stack as it was.
    rex::Call(ctx, image::Read(image::kLuaGetField), state, kLuaGlobalsIndex, image::kStringKeyTableName.address);
    rex::Call(ctx, image::Read(image::kParseStringsFileEntry), pool, state, block);
    rex::Call(ctx, image::Read(image::kLuaSetTop), state, -2);
  } catch (...) {
    rex::Call(ctx, addr::kRtlLeaveCriticalSection, lock);
    GuestDelete(ctx, block);
    throw;
  }
  rex::Call(ctx, addr::kRtlLeaveCriticalSection, lock);
  GuestDelete(ctx, block);
  REX_CORE_INFO("[ui] added the Vornax strings to the game's text table");
}

// The replacement file's bytes, or nullopt when the game's script loads.
std::optional<std::string> ReadReplacement(const std::string& name) {
  // A name with ".." or a colon could point outside the folder or at a drive, so it gets no
  // replacement.
  if (name.empty() || name.find("..") != std::string::npos || name.find(':') != std::string::npos) {
    return std::nullopt;
  }
  const fs::path folder = UiScriptsFolder();
  if (folder.empty()) return std::nullopt;
  std::string relative = name;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  std::optional<fs::path> path = rex::ResolveConfinedPath(folder, relative);
  if (!path) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  // The last read fails at the end of the file but still leaves a count, so that part is added
  // too: 70,000 bytes arrive as 65,536 and then 4,464.
  while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0) {
    bytes.append(chunk, size_t(file.gcount()));
    // Tested after each chunk, so at most one chunk beyond the limit is held in memory.
    if (bytes.size() > kMaxReplacementScript) {
      std::lock_guard lock(g_folder.mutex);
      if (g_folder.oversize_logged.insert(name).second) {
        REX_CORE_WARN("[ui] {} in ui_scripts is larger than {} bytes; the game's own script is loaded", name,
                      kMaxReplacementScript);
      }
      return std::nullopt;
    }
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// Loads `bytes` as the chunk "@name"; the Lua status, or nullopt when no
// console memory could be had.
std::optional<uint32_t> LoadReplacement(rex::PPCContext& ctx, uint32_t state, const std::string& name,
                                        const std::string& bytes) {
  // Lua takes a leading "@" as the mark of a file name and shows the rest in its error messages.
  const std::string chunk_name = "@" + name;
  const uint32_t size = uint32_t(bytes.size());
  // One block holds the script, then the chunk name with its terminating zero. The size passed to
  // Lua covers the script alone.
  const uint32_t buffer = GuestNew(ctx, size + uint32_t(chunk_name.size()) + 1);
  if (buffer == 0) return std::nullopt;
  ctx.memory->WriteBytes(buffer, bytes.data(), size);
  ctx.memory->WriteCString(buffer + size, chunk_name);
  const uint32_t status =
      rex::Call<uint32_t>(ctx, image::Read(image::kLuaLoadBuffer), state, buffer, size, buffer + size);
  GuestDelete(ctx, buffer);
  return status;
}

void UiScriptLoadOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const uint32_t state = uint32_t(ctx.r[3]);
  uint32_t name_at = uint32_t(ctx.r[4]);
  const bool mods = g_ui_mods.get();
  // Done before the script is loaded, so that the script finds the port's strings in place.
  if (mods) AddStringsIfNeeded(ctx);
  std::string name;
  if (name_at != 0) {
    name = ReadText(*ctx.memory, name_at, kMaxText).value_or("");
    NoteUiScriptLoaded(name.c_str());
  }
  const bool orig = name_at != 0 && name.starts_with(kOrigPrefix);
  if (mods && name_at != 0 && !orig) {
    if (std::optional<std::string> bytes = ReadReplacement(name)) {
      if (std::optional<uint32_t> status = LoadReplacement(ctx, state, name, *bytes)) {
        if (*status == 0) {
          REX_CORE_INFO("[ui] loaded {} from ui_scripts", name);
        } else {
          REX_CORE_ERROR("[ui] {} failed to load: {}", name, LuaText(ctx, state, -1));
        }
        // A replacement that fails to compile also returns its status to the game; the game's own
        // script loads only when there is no usable file or no guest memory.
        ctx.r[3] = *status;
        return;
      }
    }
  }
  // Moves the guest pointer five characters on, so "orig:Main\Songs" reaches the loader as
  // "Main\Songs". This happens with the mods switched off too, since the game's loader does not
  // get the prefix from here.
  if (orig) name_at += uint32_t(kOrigPrefix.size());
  // The guest calls above may have changed the argument registers, so they are set again.
  ctx.r[3] = state;
  ctx.r[4] = name_at;
  CallReplaced(ctx, image::Read(image::kLuaLoadFile));
}

void StringsFileLoadOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  // Read before the game's loader runs, because that call may overwrite both registers.
  const uint32_t pool = uint32_t(ctx.r[3]), state = uint32_t(ctx.r[4]);
  CallReplaced(ctx, image::Read(image::kLoadStringsFileEntry));
  if (pool != 0 && state != 0) {
    g_pool.store(pool);
    g_state.store(state);
    g_pending.store(1);
  }
}

void UiScriptCommandBridge(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const uint32_t state = uint32_t(ctx.r[3]);
  std::string command;
  // The type is tested first because LuaText would turn a number into a string in place on the Lua
  // stack.
  if (rex::Call<int32_t>(ctx, image::Read(image::kLuaType), state, 1) == kLuaTypeString) {
    command = LuaText(ctx, state, 1);
  }
  if (command.size() < 5 || !command.starts_with("ztvx.")) {
    ctx.r[3] = state;
    CallReplaced(ctx, image::Read(image::kLuaGcInfo));
    return;
  }
  std::string args[2];
  for (int i = 0; i < 2; ++i) {
    // Arguments two and three are optional: a missing one, or one that is neither number nor
    // string, stays an empty string.
    const int32_t type = rex::Call<int32_t>(ctx, image::Read(image::kLuaType), state, 2 + i);
    if (type == kLuaTypeNumber || type == kLuaTypeString) args[i] = LuaText(ctx, state, 2 + i);
  }
  const std::string answer = SettingsCommand(command, args[0], args[1]);
  const uint32_t text = GuestNew(ctx, uint32_t(answer.size()) + 1);
  if (text == 0) {
    // Pushing a null text gives the script nil, so the result count below still holds.
    rex::Call(ctx, image::Read(image::kLuaPushString), state, 0u);
  } else {
    ctx.memory->WriteCString(text, answer);
    rex::Call(ctx, image::Read(image::kLuaPushString), state, text);
    GuestDelete(ctx, text);
  }
  // A C function called from Lua returns the number of results it has pushed.
  ctx.r[3] = 1;
}

ZTR_GUEST_OVERRIDE(image::Read(image::kLuaLoadFile), UiScriptLoadOverride);
ZTR_GUEST_OVERRIDE(image::Read(image::kLoadStringsFileEntry), StringsFileLoadOverride);
ZTR_GUEST_OVERRIDE(image::Read(image::kLuaGcInfo), UiScriptCommandBridge);

fs::path FindUiScriptsFolder() {
  fs::path folder = rex::filesystem::GetExecutableFolder();
  while (!folder.empty()) {
    const fs::path candidate = folder / "ui_scripts";
    std::error_code ec;
    // A link or mount point is not accepted as the folder; the search goes on in the folder above.
    if (fs::is_directory(fs::status(candidate, ec)) && !ec && !rex::filesystem::IsLinkOrMountPoint(candidate)) {
      return candidate;
    }
    const fs::path parent = folder.parent_path();
    // The root is its own parent, which ends the walk.
    if (parent == folder) break;
    folder = parent;
  }
  return {};
}

}  // namespace

fs::path UiScriptsFolder() {
  std::lock_guard lock(g_folder.mutex);
  if (g_folder.override_folder) return *g_folder.override_folder;
  if (!g_folder.known) {
    // Set before the result is known, so a failed search is remembered as well.
    g_folder.known = true;
    g_folder.folder = FindUiScriptsFolder();
    if (!g_folder.folder.empty()) REX_CORE_INFO("[ui] replacement scripts from {}", g_folder.folder.string());
  }
  return g_folder.folder;
}

std::string PortStringsFileBytes(std::string_view table) {
  std::string out = "\xFF\xFE";
  out.reserve(2 + table.size() * 2 + 64);
  for (char c : table) {
    // The explicit length keeps the zero byte, which a plain literal would lose. "A" and a line
    // feed become 41 00 0D 00 0A 00 after the two leading bytes.
    if (c == '\n') out += std::string_view("\r\0", 2);
    out += c;
    out += '\0';
  }
  return out;
}

namespace internal {
void ResetUiMods() {
  g_pool = 0;
  g_state = 0;
  g_pending = 0;
  std::lock_guard lock(g_folder.mutex);
  g_folder.known = false;
  g_folder.folder.clear();
  g_folder.override_folder.reset();
  g_folder.oversize_logged.clear();
}
void SetUiScriptsFolder(fs::path folder) {
  std::lock_guard lock(g_folder.mutex);
  if (folder.empty()) {
    g_folder.override_folder.reset();
  } else {
    g_folder.override_folder = std::move(folder);
  }
}
}  // namespace internal

}  // namespace ztr
