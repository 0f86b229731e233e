// The catalogue repair of an installed pack, and the file helpers of the
// repair steps.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "game/src/dlc.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"

namespace ztr::dlc {
namespace {

// Joined to the pack folder to reach the catalogue; the backup's name is built from this path with
// ".orig" added.
constexpr const char* kCatalogue = "contents.txt";
// Each kept track is given the ones it lacks, with the value 0.0; values already there are left
// alone.
constexpr const char* kCoordinateKeys[] = {
    "UnlockFireworkUCoord_Easy",   "UnlockFireworkVCoord_Easy", "UnlockFireworkUCoord_Medium",
    "UnlockFireworkVCoord_Medium", "UnlockFireworkUCoord_Hard", "UnlockFireworkVCoord_Hard",
};

// Set by tests only.
std::function<bool(const fs::path&)> g_narrow_name_fault;

// One entry for each track whose music is not in the folder. Models name their track by its music
// file, so these entries carry a replacement or a drop over to them.
struct MusicRename {
  std::string old_name;  // lower case
  std::string new_name;  // as the folder spells it; empty: the track was dropped
};

// The prefix test is case-sensitive, unlike the key lookup in FindKeyLine.
bool IsTrack(const PackSection& s) { return s.name.starts_with("Track_"); }
bool IsModel(const PackSection& s) { return s.name.starts_with("Model_"); }

// A name the game's catalogue reader reads back as written: no blanks, no
// quotes.
bool FitsCatalogueValue(std::string_view name) {
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '"'; });
}

// The root folder's .xma files that no track names, in ascending byte order.
std::vector<std::string> SpareMusic(const fs::path& pack_folder, const std::vector<std::string>& referenced) {
  // Takes `referenced` in lower case, as the comparison below lowers only the folder's spelling.
  // An error while listing ends the loop, and the names found so far are still returned.
  std::vector<std::string> spares;
  std::error_code ec;
  fs::directory_iterator it(pack_folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::optional<std::string> name = NarrowFileName(it->path());
    if (!name) continue;
    if (it->is_directory(ec) || Lower(fs::path(*name).extension().string()) != ".xma") continue;
    if (std::find(referenced.begin(), referenced.end(), Lower(*name)) != referenced.end()) continue;
    if (FitsCatalogueValue(*name)) spares.push_back(*name);
  }
  // Directory order is unspecified; sorting makes the choice of a replacement the same on every
  // run.
  std::sort(spares.begin(), spares.end());
  return spares;
}

// Closes the gaps that dropped sections leave: with Track_2 dropped, Track_1 and Track_3 become
// Track_1 and Track_2. Tracks and models are counted apart, in catalogue order.
void Renumber(std::vector<PackSection>& sections) {
  int tracks = 0;
  int models = 0;
  for (PackSection& s : sections) {
    if (s.dropped) continue;
    if (IsTrack(s)) s.name = "Track_" + std::to_string(++tracks);
  }
  for (PackSection& s : sections) {
    if (s.dropped) continue;
    if (IsModel(s)) s.name = "Model_" + std::to_string(++models);
  }
}

}  // namespace

// The cast to unsigned char is needed because std::isspace is undefined for negative char values.
std::string TrimSpace(std::string_view text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The first section has no name and takes the lines before the first header, so sections.back() is
// valid from the start.
std::vector<PackSection> ParseSections(std::string_view text) {
  std::vector<PackSection> sections(1);
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    // Without a line feed, lf is npos and substr takes the whole remaining text, so an
    // unterminated last line is kept.
    std::string_view piece = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    const std::string trimmed = TrimSpace(piece);
    // At least one character must stand between the brackets; "[]" is kept as an ordinary line.
    if (trimmed.size() >= 3 && trimmed.front() == '[' && trimmed.back() == ']') {
      sections.push_back({TrimSpace(std::string_view(trimmed).substr(1, trimmed.size() - 2)), {}, false});
    } else {
      // The untrimmed piece is stored, so comments, blank lines and indentation survive a rewrite.
      sections.back().lines.emplace_back(piece);
    }
  }
  return sections;
}

// Turns ParseSections' result back into text. Line ends become CRLF whatever they were, and
// sections marked as dropped vanish only here.
std::string SectionsText(const std::vector<PackSection>& sections) {
  std::string out;
  for (const PackSection& s : sections) {
    if (s.dropped) continue;
    if (!s.name.empty()) out += "[" + s.name + "]\r\n";
    for (const std::string& line : s.lines) out += line + "\r\n";
  }
  return out;
}

// Returns the index of the first line with this key, ignoring case, or -1. Comment lines starting
// with '#' and lines without '=' are passed over.
int FindKeyLine(const PackSection& section, std::string_view key) {
  const std::string wanted = Lower(key);
  for (size_t i = 0; i < section.lines.size(); ++i) {
    const std::string t = TrimSpace(section.lines[i]);
    if (t.empty() || t.front() == '#') continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (Lower(TrimSpace(std::string_view(t).substr(0, eq))) == wanted) return int(i);
  }
  return -1;
}

// A missing key and an empty value both give an empty string; use FindKeyLine where the difference
// matters.
std::string GetKey(const PackSection& section, std::string_view key) {
  const int i = FindKeyLine(section, key);
  if (i < 0) return {};
  const std::string& line = section.lines[size_t(i)];
  // Splits at the first '=', so a value may itself contain one.
  return TrimSpace(std::string_view(line).substr(line.find('=') + 1));
}

// Replaces the whole line when the key exists, so the caller's spelling of the key and the " = "
// spacing take over.
void SetKey(PackSection& section, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + " = " + std::string(value);
  const int i = FindKeyLine(section, key);
  if (i >= 0) {
    section.lines[size_t(i)] = std::move(line);
    return;
  }
  // A new key goes before the section's trailing blank lines, which keep separating it from the
  // next header. For the lines "A = 1", "", "" the insert position is 1.
  size_t at = section.lines.size();
  while (at > 0 && TrimSpace(section.lines[at - 1]).empty()) --at;
  section.lines.insert(section.lines.begin() + std::ptrdiff_t(at), std::move(line));
}

// Compares lower-cased names entry by entry, so a name whose case differs from the catalogue's
// still counts on a case-sensitive file system. An empty name is not found, which makes a track
// without a Filename count as missing its music.
bool FolderHasFile(const fs::path& folder, std::string_view name) {
  if (name.empty()) return false;
  const std::string wanted = Lower(name);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::optional<std::string> entry = NarrowFileName(it->path());
    if (entry && Lower(*entry) == wanted) return true;
  }
  return false;
}

// path::string() can throw when a name has no form in the narrow encoding. Returning nullopt lets
// the folder loops skip that one entry and go on.
std::optional<std::string> NarrowFileName(const fs::path& path) {
  try {
    // A test's fault fails as the conversion itself does.
    if (g_narrow_name_fault && g_narrow_name_fault(path))
      throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "no narrow form");
    return path.filename().string();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void internal::SetNarrowNameFault(std::function<bool(const fs::path&)> fault) {
  g_narrow_name_fault = std::move(fault);
}

// Gives an empty string on failure as well as for an empty file; RepairPack tells the two apart
// itself.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // Read through the stream, which turns a failing read (a folder, say)
  // into its bad state instead of an exception.
  std::string bytes;
  // The last, short read fails but still delivers bytes, hence the gcount test: 5000 bytes come as
  // 4096 and then 904. Reaching the end sets eof and fail, not bad, so it does not discard the
  // result.
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<size_t>(in.gcount()));
  return in.bad() ? std::string() : bytes;
}

bool ReplaceFile(const fs::path& path, std::string_view bytes) { return rex::filesystem::ReplaceFileContents(path, bytes); }

// Copies to a ".tmp" neighbour and renames it, so a copy that breaks off does not leave a partial
// file under the final name.
bool CopyOver(const fs::path& from, const fs::path& to) {
  fs::path tmp = to;
  tmp += ".tmp";
  std::error_code ec;
  bool ok = fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec) && !ec;
  if (ok) {
    fs::rename(tmp, to, ec);
    // Must be taken before the remove below, which overwrites ec. After a successful rename there
    // is no .tmp left, and removing a missing file is not an error.
    ok = !ec;
  }
  fs::remove(tmp, ec);
  return ok;
}

// An existing .orig is kept and counts as success; copying again would replace the original with
// an already repaired file.
bool BackUpOnce(const fs::path& path) {
  fs::path orig = path;
  orig += ".orig";
  std::error_code ec;
  return fs::exists(orig, ec) || CopyOver(path, orig);
}

// Works on the parsed sections in memory and writes at the end. Tracks come before models because
// models follow the renames, and each change adds a note, which decides whether the catalogue is
// rewritten. A new step that changes sections without a note would not by itself cause a write.
void RepairPack(const fs::path& pack_folder, const fs::path& packs_folder, const std::string& pack_name) {
  const fs::path catalogue = pack_folder / kCatalogue;
  std::error_code ec;
  if (!fs::exists(catalogue, ec)) {
    REX_CORE_WARN("[dlc] {}: the pack has no contents.txt; the game will not be able to read it", pack_name);
    return;
  }
  const std::string text = ReadWholeFile(catalogue);
  // Empty text may just be an empty file, so the warning needs a further sign: not a regular file,
  // or one that cannot be opened.
  if (text.empty() && (!fs::is_regular_file(catalogue, ec) || !std::ifstream(catalogue, std::ios::binary))) {
    // Taken as an empty catalogue; the game's song scan leaves the pack out.
    REX_CORE_WARN("[dlc] {}: its contents.txt cannot be read; the game will not be able to read it", pack_name);
  }
  std::vector<PackSection> sections = ParseSections(text);
  std::vector<std::string> notes;

  for (PackSection& s : sections) {
    if (s.name != "Pack") continue;
    if (FindKeyLine(s, "UnlockFireworkUSize") < 0) {
      SetKey(s, "UnlockFireworkUSize", "0.125");
      notes.push_back("added UnlockFireworkUSize");
    }
    if (FindKeyLine(s, "UnlockFireworkVSize") < 0) {
      SetKey(s, "UnlockFireworkVSize", "0.25");
      notes.push_back("added UnlockFireworkVSize");
    }
  }

  // Collected from all tracks before any is changed, so a file that a later track uses is not
  // handed out as a spare.
  std::vector<std::string> referenced;
  for (const PackSection& s : sections) {
    if (IsTrack(s)) referenced.push_back(Lower(GetKey(s, "Filename")));
  }
  std::vector<std::string> spares = SpareMusic(pack_folder, referenced);

  std::vector<MusicRename> renames;
  for (PackSection& s : sections) {
    if (!IsTrack(s)) continue;
    const std::string music = GetKey(s, "Filename");
    if (!FolderHasFile(pack_folder, music)) {
      // Missing tracks take the spares in order, one each. With two missing tracks and one spare,
      // the first gets it and the second is dropped.
      if (spares.empty()) {
        renames.push_back({Lower(music), {}});
        notes.push_back("dropped track " + music + " (not in the pack)");
        s.dropped = true;
        continue;
      }
      renames.push_back({Lower(music), spares.front()});
      notes.push_back("track " + music + " is not in the pack, using " + spares.front());
      SetKey(s, "Filename", spares.front());
      spares.erase(spares.begin());
    }
    for (const char* key : kCoordinateKeys) {
      if (FindKeyLine(s, key) >= 0) continue;
      SetKey(s, key, "0.0");
      notes.push_back(std::string("added ") + key + " to " + s.name);
    }
  }

  for (PackSection& s : sections) {
    if (!IsModel(s)) continue;
    // Read once before the loop, so each rename is matched against the original name and renames
    // do not chain.
    const std::string track = Lower(GetKey(s, "HiddenInTrack"));
    for (const MusicRename& r : renames) {
      if (r.old_name != track) continue;
      if (r.new_name.empty()) {
        s.dropped = true;
      } else {
        SetKey(s, "HiddenInTrack", r.new_name);
      }
    }
    const std::string shape = GetKey(s, "Filename");
    // A model without a Filename is kept; only a named shape file that is absent drops it.
    if (!s.dropped && !shape.empty() && !FolderHasFile(pack_folder, shape)) s.dropped = true;
    if (s.dropped) notes.push_back("dropped model " + shape);
  }

  fs::path orig = catalogue;
  orig += ".orig";
  // The catalogue from before the first rewrite: the .orig if there is one, otherwise the text
  // just read.
  const std::string unrepaired = fs::exists(orig, ec) ? ReadWholeFile(orig) : text;

  RepairIconSheet(sections, pack_folder, packs_folder, unrepaired, notes);
  NamePlaceholderTitles(pack_folder, sections, pack_name);

  // Notes that mention Unlock_firework_Icons do not count as a reason to write. If there are only
  // such notes, or none, contents.txt keeps its bytes.
  const bool rewrite = std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
    return n.find("Unlock_firework_Icons") == std::string::npos;
  });
  bool written = true;
  if (rewrite) {
    // Left until now so that the notes above carry the section names the catalogue had.
    Renumber(sections);
    // Without a whole backup the original stays as it is.
    written = BackUpOnce(catalogue) && ReplaceFile(catalogue, SectionsText(sections));
  }
  for (const std::string& note : notes) REX_CORE_INFO("[dlc] {}: {}", pack_name, note);
  if (!written) REX_CORE_WARN("[dlc] {}: could not rewrite contents.txt; it is left as it was", pack_name);
}

}  // namespace ztr::dlc
