/*
 * Brings the runtime's content store into line with a set of package files each time it is run.
 * Candidate files come from the dlc_path flag or from the nearest DLC folder, are judged for this
 * title, and are installed when the store lacks them; accepted packs then go to RepairPack,
 * whether new or already installed. The names of accepted packages gather in one list, and
 * installed packs outside that list are deleted last. Deletion depends on a complete listing of
 * the source, so the result of CollectPackageFiles is carried through to the end.
 */
#include "game/src/dlc.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "formats/content_pack.h"
#include "formats/utf8.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/runtime.h"
#include "runtime/rex/system/kernel_state.h"
#include "runtime/rex/system/xam/content_manager.h"

// Given by the build (game/CMakeLists.txt) for this file alone.
#ifndef ZT_PROTOTYPE_TITLE_ID
#error "the build sets ZT_PROTOTYPE_TITLE_ID"
#endif

REX_FLAG(std::string, dlc_path, "", "ZTR",
         "DLC package file, or a folder of package files, to install on startup (default: a folder named DLC next "
         "to the game)");

namespace ztr {
namespace dlc {
namespace {
using rex::system::xam::ContentManager;
using rex::system::xam::XCONTENT_AGGREGATE_DATA;

constexpr size_t kMaxPackName = zt::formats::kMaxContentPackName;

// A downloadable-content package of this game (magic, content type 2, the
// running or the prototype title), judged by the reader the launcher's rows
// use. A package left out is logged once, with the reason.
bool IsPackOfTitle(const fs::path& path, uint32_t title_id) {
  zt::formats::PackageReader reader;
  const zt::formats::PackVerdict verdict =
      zt::formats::JudgeContentPack(reader, path, title_id, PrototypeTitleId(), zt::formats::PackCheck::kHeader);
  if (verdict.problem == zt::formats::PackProblem::kNone) return true;
  REX_CORE_WARN("[dlc] leaving out {}: {}", zt::formats::FileNameUtf8(path), verdict.reason);
  return false;
}

// Errors are dropped on purpose: a path that is missing or cannot be examined gets a type that is
// neither regular nor directory, so callers need no separate failure case. symlink_status reports
// a link as a link, which is why links are passed over.
fs::file_type TypeOf(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type();
}

// Collects from a source; a listing that fails part-way keeps every pack.
bool CollectFromSource(const fs::path& source, std::vector<fs::path>& candidates) {
  // On false, the files found before the failure stay in candidates and are still installed; only
  // the removal pass is switched off.
  if (CollectPackageFiles(source, candidates)) return true;
  REX_CORE_WARN("[dlc] could not list every file of '{}'; no installed pack is removed this time", zt::formats::PathToUtf8(source));
  return false;
}

}  // namespace

// The macro is defined for this source file alone, so other code gets the value through this
// function.
uint32_t PrototypeTitleId() { return ZT_PROTOTYPE_TITLE_ID; }

bool CollectPackageFiles(const fs::path& path, std::vector<fs::path>& list) {
  const fs::file_type type = TypeOf(path);
  if (type == fs::file_type::regular) {
    list.push_back(path);
    return true;
  }
  // Nothing to list counts as a complete listing, not as a failure.
  if (type != fs::file_type::directory) return true;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  // Stepping with increment(ec) keeps a listing error from throwing. Such an error ends the loop
  // and stays in ec, which turns the result false.
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (TypeOf(it->path()) == fs::file_type::regular) list.push_back(it->path());
  }
  return !ec;
}

void InstallDlcPackages(ContentManager& store, uint32_t title_id, const fs::path& program_folder) {
  std::vector<fs::path> candidates;
  bool remove_missing = false;
  const std::string flag = FLAG_dlc_path.get();
  // A flag that is set replaces the folder search; the DLC folder is not used as a fallback.
  if (!flag.empty()) {
    const fs::path source(flag);
    const fs::file_type type = TypeOf(source);
    if (type == fs::file_type::regular || type == fs::file_type::directory) {
      // The source is taken as the full set of wanted packs. With A and B installed and the flag
      // naming only file A, B is removed below; an empty folder removes every pack listed for this
      // title.
      remove_missing = CollectFromSource(source, candidates);
    } else {
      // A mistyped path must not uninstall the player's packs.
      REX_CORE_WARN("[dlc] dlc_path '{}' names no package file or folder; no pack is installed or removed", flag);
    }
  } else {
    // Walks upwards and stops at the first DLC folder. From /games/zt/bin it tries
    // /games/zt/bin/DLC, /games/zt/DLC, /games/DLC and /DLC. If none exists, remove_missing stays
    // false and installed packs are kept.
    for (fs::path folder = program_folder; !folder.empty();) {
      const fs::path dlc = folder / "DLC";
      if (TypeOf(dlc) == fs::file_type::directory) {
        REX_CORE_INFO("[dlc] content packs from {}", zt::formats::PathToUtf8(dlc));
        remove_missing = CollectFromSource(dlc, candidates);
        break;
      }
      const fs::path parent = folder.parent_path();
      // A root folder is its own parent, so without this test the walk would not end.
      if (parent == folder) break;
      folder = parent;
    }
  }

  std::vector<std::string> seen;
  const fs::path packs_folder = store.TypeFolder(title_id, rex::system::xam::kContentTypeMarketplace);
  for (const fs::path& package : candidates) {
    if (!IsPackOfTitle(package, title_id)) continue;
    const std::optional<std::string> narrow = NarrowFileName(package);
    if (!narrow) continue;  // no narrow form of the name
    const std::string& name = *narrow;
    if (name.size() > kMaxPackName) {
      REX_CORE_WARN("[dlc] skipping '{}': rename it to 42 characters or fewer", name);
      continue;
    }
    // Recorded before the install is tried, so a pack whose install fails is still spared by the
    // removal pass.
    seen.push_back(name);
    const XCONTENT_AGGREGATE_DATA record = rex::system::xam::MakeContentRecord(
        rex::system::xam::kContentDeviceHardDrive, rex::system::xam::kContentTypeMarketplace, title_id, name);
    if (store.ContentExists(0, record)) {
      REX_CORE_INFO("[dlc] {} is already installed", name);
    } else {
      // The store logs why it refused the package; this line gives its code.
      const uint32_t result = store.InstallContent(package, nullptr);
      if (result != 0) {
        REX_CORE_ERROR("[dlc] could not install {} (error {:#x})", name, result);
        continue;
      }
      REX_CORE_INFO("[dlc] installed {}", name);
    }
    // Reached for packs installed on an earlier run too, so the repair must cope with a pack it
    // has already repaired.
    try {
      RepairPack(store.ContentFolder(record), packs_folder, name);
    } catch (const std::exception& e) {
      // A name the file system cannot give in narrow form, or no memory:
      // the pack stays as it is and the game still starts.
      REX_CORE_WARN("[dlc] {}: the repair stopped: {}", name, e.what());
    }
  }

  if (!remove_missing) return;
  for (const XCONTENT_AGGREGATE_DATA& record :
       store.ListContent(rex::system::xam::kContentDeviceHardDrive, 0, rex::system::xam::kContentTypeMarketplace,
                         title_id)) {
    const std::string name = rex::system::xam::ContentFileName(record);
    // Packs are matched by exact name, not by content.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    const uint32_t result = store.DeleteContent(0, record);
    REX_CORE_INFO("[dlc] removed {} (its package is no longer in the DLC folder){}", name,
                  result == 0 ? "" : " - FAILED");
  }
}

}  // namespace dlc

void InstallDlcPackages(rex::Runtime* runtime) {
  if (runtime == nullptr) return;
  rex::system::KernelState& kernel = runtime->kernel_state();
  rex::system::xam::ContentManager* store = kernel.content_manager();
  const uint32_t title_id = kernel.title_id();
  // A title identifier of zero means no title is running, so there is no title whose packs could
  // be matched.
  if (store == nullptr || title_id == 0) return;
  dlc::InstallDlcPackages(*store, title_id, rex::filesystem::GetExecutableFolder());
}

}  // namespace ztr
