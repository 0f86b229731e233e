#pragma once
// Downloadable content at start: the content packages in DLC (or the
// flag dlc_path) are installed into the runtime's content store, packs
// whose package has gone are uninstalled, and every accepted pack is
// repaired in place: its catalogue contents.txt, its unlock icon sheet and
// its placeholder track titles, each rewritten through a .tmp file after a
// one-time .orig backup.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rex {
class Runtime;
}
namespace rex::system::xam {
class ContentManager;
}

namespace ztr {

// Makes the runtime's content store match the DLC folder and repairs each
// accepted pack. A null runtime, or one without a content store or a
// running title, does nothing. Failures are only logged.
void InstallDlcPackages(rex::Runtime* runtime);
inline void InstallDlcPackages(rex::Runtime& runtime) { InstallDlcPackages(&runtime); }

namespace dlc {

namespace fs = std::filesystem;

// The title identifier of the game's prototype packs, accepted beside the
// running title's (build setting ZT_PROTOTYPE_TITLE_ID).
uint32_t PrototypeTitleId();

// InstallDlcPackages once the store, the running title and the program's
// folder are known.
void InstallDlcPackages(rex::system::xam::ContentManager& store, uint32_t title_id, const fs::path& program_folder);

// Appends the path itself when it is a regular file, or every regular file
// of a folder, one level deep, in listing order; links are not followed.
// False when the folder could not be listed to its end.
bool CollectPackageFiles(const fs::path& path, std::vector<fs::path>& list);

// ---- Catalogue repair

// One section of contents.txt: its name (empty for the lines before the
// first header) and its lines, untrimmed, without line ends.
struct PackSection {
  std::string name;
  std::vector<std::string> lines;
  bool dropped = false;
};

// The sections of a catalogue text; the first is always the unnamed one.
std::vector<PackSection> ParseSections(std::string_view text);
// The text of the sections that are not dropped, every line ending CR LF.
std::string SectionsText(const std::vector<PackSection>& sections);

std::string TrimSpace(std::string_view text);
std::string Lower(std::string_view text);
// The index of the section's first key line of `key` (keys compared
// without regard to case), or -1. Key lines are not blank, not "#"
// comments, and hold "=".
int FindKeyLine(const PackSection& section, std::string_view key);
// The trimmed value of the key's line; empty when there is none.
std::string GetKey(const PackSection& section, std::string_view key);
// Makes the key's line "key = value": in place of the old one, else after
// the section's last non-blank line (at its start when all are blank).
void SetKey(PackSection& section, std::string_view key, std::string_view value);
// True when an entry of the folder has the name, compared without regard
// to case; false for an empty name.
bool FolderHasFile(const fs::path& folder, std::string_view name);

// Repairs one installed pack (see the header comment); `pack_name` is the
// package's file name, for the log. Does nothing but warn when the pack
// has no contents.txt, and warns when it cannot be read: the game's song
// scan leaves such a pack out.
void RepairPack(const fs::path& pack_folder, const fs::path& packs_folder, const std::string& pack_name);

// ---- Placeholder titles

// "IDS_DLC_PACK_<digits>_" at the start of the id, or empty.
std::string PackIdPrefix(std::string_view id);
// The title of a track from its music file name: the built-in table by the
// lower-cased stem, else the stem with '_' as blanks; a stem ending "_2"
// is a sequel, titled with " II".
std::string TitleForMusic(std::string_view filename);
// Gives the placeholder lines of the pack's UTF-16 string files (.ini)
// their real titles, and moves ids of another pack number onto this one.
void NamePlaceholderTitles(const fs::path& pack_folder, const std::vector<PackSection>& sections,
                           const std::string& pack_name);

// ---- Unlock icon sheet

inline constexpr const char* kIconSheetName = "Unlock_firework_Icons.tga";
inline constexpr int kSheetWidth = 512;
inline constexpr int kSheetHeight = 256;
inline constexpr size_t kSheetBytes = 18 + size_t(kSheetWidth) * kSheetHeight * 4;
inline constexpr int kMaxIconCells = 32;

struct ShapePoint {
  double x = 0;
  double y = 0;
};

// The "%g" texts of a cell's top-left corner: U = (cell mod 8) x 0.125,
// V = (cell div 8) x 0.25.
std::array<std::string, 2> CellCoordinates(int cell);
// The pen radius in sheet pixels for a shape drawn `drawn_height` pixels
// tall: 7.5 % of it, held between 1.7 and 2.8.
double PenRadius(double drawn_height);
// The points of a shape file: each line from which "%f %f" reads two
// numbers. A file that cannot be read has none.
std::vector<ShapePoint> ReadShapePoints(const fs::path& path);
// The distance from each point to its nearest other point, infinity for a
// point with no other at a finite distance. `steps`, when given, counts the
// distances taken and the parts of the search visited.
std::vector<double> NearestPointDistances(const std::vector<ShapePoint>& points, uint64_t* steps = nullptr);
// The sheet drawn from the shapes, the shape of index c in cell c: white,
// with the coverage of each pixel's 4 x 4 samples as alpha.
std::vector<uint8_t> DrawIconSheet(const std::vector<std::vector<ShapePoint>>& shapes);
// Black and fully transparent.
std::vector<uint8_t> BlankIconSheet();

// Sees to the pack's icon sheet: drawn from its own shapes with the tracks
// pointed at the cells when the unrepaired catalogue names no unlock
// coordinate; else, when the pack has no sheet, copied from another pack
// or blank. Appends its notes.
void RepairIconSheet(std::vector<PackSection>& sections, const fs::path& pack_folder, const fs::path& packs_folder,
                     std::string_view unrepaired_text, std::vector<std::string>& notes);

// ---- Files

// The file name of a folder entry in the file system's narrow form, or
// nothing when it has none (on Windows, a name outside the code page): the
// repair passes such a file by and goes on with the others.
std::optional<std::string> NarrowFileName(const fs::path& path);
namespace internal {
// Tests make chosen names have no narrow form; an empty fault restores the
// real conversion.
void SetNarrowNameFault(std::function<bool(const fs::path&)> fault);
}  // namespace internal

// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const fs::path& path);
// Replaces the file: the bytes go to "<name>.tmp", which is flushed and
// moved over it. On failure the old file is untouched and the .tmp removed.
bool ReplaceFile(const fs::path& path, std::string_view bytes);
// Copies `from` over `to` through "<to>.tmp": afterwards `to` is the whole
// copy, or untouched.
bool CopyOver(const fs::path& from, const fs::path& to);
// Copies the file to "<name>.orig" unless that exists already (through
// "<name>.orig.tmp", so a backup is whole or absent). True when the backup
// exists afterwards.
bool BackUpOnce(const fs::path& path);

}  // namespace dlc
}  // namespace ztr
