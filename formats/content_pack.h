#pragma once
// What the game program makes of a content package in its DLC folder. The
// game's start-up step and the launcher's rows both judge a package with
// this, so the launcher says before and after an install what the game will
// do with the pack.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "formats/console_package.h"

namespace zt::formats {

// The game takes a content pack under at most this many bytes of its file
// name.
inline constexpr size_t kMaxContentPackName = 42;
// The catalogue a pack's songs are listed in, at the package's root.
inline constexpr char kPackCatalogueName[] = "contents.txt";

enum class PackProblem {
  kNone,         // the game installs the pack and reads its songs
  kNotPackage,   // the header cannot be read: no package, too small, unreadable
  kOtherTitle,   // for neither the game nor its prototype
  kGameItself,   // the game's own package
  kNotDlc,       // another content type
  kMagic,        // downloadable content, but a "CON " package
  kContents,     // its file list or one of its files cannot be read whole
  kNoCatalogue,  // no contents.txt at its root
};

struct PackVerdict {
  PackProblem problem = PackProblem::kNone;
  // One lower-case phrase saying why, empty for kNone: the reader's phrase
  // for kNotPackage and kContents, one of this module's for the others.
  std::string reason;
  bool prototype_title = false;  // the header names the prototype's title
  bool list_read = false;        // the file list could be read
};

enum class PackCheck {
  kHeader,  // title, content type and magic: what the game's start-up step checks before installing
  kWhole,   // and then what installing and the song scan need of the pack
};

// Judges the package at `path` into `reader` (left open with its header
// read, and with kWhole, for downloadable content of the game or its
// prototype, its file list). Problems are found in the order of
// PackProblem; with kWhole, downloadable content of the two titles is
// looked into after its magic: its file list, every file's blocks (not
// their data) and its catalogue.
PackVerdict JudgeContentPack(PackageReader& reader, const std::filesystem::path& path, uint32_t game_title,
                             uint32_t prototype_title, PackCheck check);

}  // namespace zt::formats
