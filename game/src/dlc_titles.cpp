// Real titles for the placeholder texts of a pack's string files.
#include <cctype>
#include <system_error>

#include "game/src/dlc.h"
#include "runtime/rex/logging.h"

namespace ztr::dlc {
namespace {

constexpr std::string_view kPackIdStart = "IDS_DLC_PACK_";
constexpr std::string_view kPlaceholder = "[NO TRANSLATE]";

// A string id and the text that takes the place of its placeholder.
struct TitleFix {
  std::string id;
  std::string title;
};

// Titles by the lower-cased music file name, without its extension and
// without a trailing "_2".
struct TitleRow {
  std::string_view key;
  std::string_view title;
};
// Keys must be lower case and lack the "_2", as TitleForMusic compares them with a name reduced in
// that way.
constexpr TitleRow kTitles[] = {
    {"moonlight_sonata", "Moonlight Sonata"},
    {"beethovens_fifth", "Fifth Symphony"},
    {"dvorak_9th", "New World Symphony"},
    {"flower_duet", "Flower Duet"},
    {"valkyries", "Ride Of The Valkyries"},
    {"ride_of_the_valkyries", "Ride Of The Valkyries"},
    {"carmen_overture", "Carmen Overture"},
    {"mountain_king", "In The Hall Of The Mountain King"},
    {"overture_1812", "1812 Overture"},
    {"toccata_and_fugue", "Toccata And Fugue"},
    {"william_tell", "William Tell Overture"},
};

// Widens each byte with a zero high byte, so "A" becomes 41 00. This is right for ASCII text.
void AppendUtf16Le(std::string& out, std::string_view narrow) {
  for (char c : narrow) {
    out += c;
    out += '\0';
  }
}

// The rewritten content of one string file, with the number of lines
// changed.
std::string RewriteStrings(std::string_view bytes, const std::vector<TitleFix>& fixes, const std::string& prefix,
                           int& count) {
  // The first two bytes are the byte order mark, copied unchanged; lines begin at offset 2.
  std::string out(bytes.substr(0, 2));
  count = 0;
  for (size_t pos = 2; pos < bytes.size();) {
    size_t end = pos;
    // Steps by two bytes, so a line feed is matched only as a whole UTF-16 unit and not across two
    // characters. The min keeps an odd last byte in bounds.
    while (end < bytes.size()) {
      const bool lf = end + 1 < bytes.size() && bytes[end] == '\n' && bytes[end + 1] == '\0';
      end = std::min(end + 2, bytes.size());
      if (lf) break;
    }
    const std::string_view line = bytes.substr(pos, end - pos);
    pos = end;

    std::string narrow;
    // One char per UTF-16 unit, with '?' for units above 0xFF, so that ids and the placeholder can
    // be searched as plain text. Lines that are not changed are copied from the original bytes.
    for (size_t i = 0; i + 1 < line.size(); i += 2) narrow += line[i + 1] == '\0' ? line[i] : '?';
    const size_t eq = narrow.find('=');
    if (eq == std::string::npos || narrow.size() < 14 || narrow.find(kPlaceholder) == std::string::npos) {
      out += line;
      continue;
    }
    std::string id = TrimSpace(std::string_view(narrow).substr(0, eq));
    const std::string own = PackIdPrefix(id);
    // The id carries another pack's number. With prefix IDS_DLC_PACK_2_, the id
    // IDS_DLC_PACK_1_SONG becomes IDS_DLC_PACK_2_SONG.
    const bool moved = !prefix.empty() && !own.empty() && own != prefix;
    if (moved) id = prefix + id.substr(own.size());

    std::string replacement;
    // Compared after the renumbering, since the fixes hold the catalogue's ids. If an id occurs
    // twice, the last fix wins.
    for (const TitleFix& fix : fixes) {
      if (fix.id == id) replacement = id + " = " + fix.title + "\r\n";
    }
    // A moved id without a title still gets its new id and keeps its text. The old line end is cut
    // first so that the line ends in a single CRLF.
    if (replacement.empty() && moved) {
      std::string rest = narrow.substr(eq);
      while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
      replacement = id + " " + rest + "\r\n";
    }
    if (replacement.empty()) {
      out += line;
      continue;
    }
    AppendUtf16Le(out, replacement);
    ++count;
  }
  return out;
}

}  // namespace

// IDS_DLC_PACK_12_NAME gives IDS_DLC_PACK_12_. The result is empty unless at least one digit and
// then an underscore follow the start.
std::string PackIdPrefix(std::string_view id) {
  if (!id.starts_with(kPackIdStart)) return {};
  size_t i = kPackIdStart.size();
  while (i < id.size() && std::isdigit(static_cast<unsigned char>(id[i]))) ++i;
  if (i == kPackIdStart.size() || i >= id.size() || id[i] != '_') return {};
  return std::string(id.substr(0, i + 1));
}

// "flower_duet_2.xma" is looked up as "flower_duet" and gives "Flower Duet II". A name not in the
// table keeps its letter case and has underscores turned into blanks, so "My_Song_2.xma" gives "My
// Song II".
std::string TitleForMusic(std::string_view filename) {
  const size_t dot = filename.rfind('.');
  std::string stem(dot == std::string_view::npos ? filename : filename.substr(0, dot));
  std::string key = Lower(stem);
  // A length of at least 3 leaves something before the "_2"; a file called just "_2" is no sequel.
  const bool sequel = key.size() >= 3 && key.ends_with("_2");
  if (sequel) key.resize(key.size() - 2);
  std::string title;
  for (const TitleRow& row : kTitles) {
    if (row.key == key) title = row.title;
  }
  if (title.empty()) {
    if (sequel) stem.resize(stem.size() - 2);
    for (char& c : stem) {
      if (c == '_') c = ' ';
    }
    title = stem;
  }
  if (sequel) title += " II";
  return title;
}

void NamePlaceholderTitles(const fs::path& pack_folder, const std::vector<PackSection>& sections,
                           const std::string& pack_name) {
  std::vector<TitleFix> fixes;
  std::string prefix;
  for (const PackSection& s : sections) {
    if (s.name == "Pack") {
      const std::string id = GetKey(s, "IdsPackname");
      if (id.empty()) continue;
      fixes.push_back({id, "Prototype Pack"});
      // Empty when the pack's id lacks the numbered form, which turns off the moving of ids in
      // RewriteStrings.
      prefix = PackIdPrefix(id);
    } else if (s.name.starts_with("Track_")) {
      const std::string id = GetKey(s, "IdsSongname");
      const std::string music = GetKey(s, "Filename");
      if (!id.empty() && !music.empty()) fixes.push_back({id, TitleForMusic(music)});
    }
  }

  std::error_code ec;
  fs::directory_iterator it(pack_folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path file = it->path();
    const std::optional<std::string> file_name = NarrowFileName(file);
    if (!file_name) continue;
    if (!it->is_regular_file(ec) || Lower(fs::path(*file_name).extension().string()) != ".ini") continue;
    const std::string bytes = ReadWholeFile(file);
    // Only files that start with the UTF-16 little-endian mark and hold more than it are touched.
    // A failed read gives no bytes and is skipped here too.
    if (bytes.size() <= 3 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xFE) continue;
    int count = 0;
    const std::string rewritten = RewriteStrings(bytes, fixes, prefix, count);
    // A file without changes is neither backed up nor written.
    if (count == 0) continue;
    if (BackUpOnce(file) && ReplaceFile(file, rewritten)) {
      REX_CORE_INFO("[dlc] {}: gave {} placeholder text(s) in {} real titles", pack_name, count, *file_name);
    } else {
      REX_CORE_WARN("[dlc] {}: could not rewrite {}; it is left as it was", pack_name, *file_name);
    }
  }
}

}  // namespace ztr::dlc
