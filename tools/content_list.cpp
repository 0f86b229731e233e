/*
 * Walks a folder, checks and hashes each regular file, and sorts the rows, which FormatContentList
 * then turns into lines of path, size and digest separated by tabs. The first failure ends the
 * collection, and rows may then hold a partial, unsorted list.
 */
#include "tools/content_list.h"

#include <algorithm>

#include "formats/utf8.h"
#include "launcher/content_manifest.h"

namespace zt::tools {
namespace {

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

bool CollectContentList(const std::filesystem::path& folder, std::vector<ContentListRow>& rows, std::string* error) {
  namespace fs = std::filesystem;
  rows.clear();
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    ContentListRow row;
    const std::u8string relative = it->path().lexically_relative(folder).generic_u8string();
    row.path.assign(relative.begin(), relative.end());
    // A tab or line break in a name would split its row, since the format has no escaping.
    if (!formats::IsValidUtf8(row.path) || row.path.find_first_of(";\"\\\t\n\r") != std::string::npos)
      return Fail(error, "cannot list " + row.path + ": its name has a character the list cannot hold");
    if (launcher::HashFileSha256(it->path(), nullptr, row.digest) != launcher::FileHashResult::kDone)
      return Fail(error, "could not read " + row.path);
    row.size = fs::file_size(it->path(), ec);
    if (ec) return Fail(error, "could not read " + row.path);
    rows.push_back(std::move(row));
  }
  // An error in opening the folder or stepping through it ends the loop like a normal end, so it
  // is told apart here.
  if (ec) return Fail(error, "could not walk " + formats::PathToUtf8(folder) + ": " + ec.message());
  std::sort(rows.begin(), rows.end(), [](const ContentListRow& a, const ContentListRow& b) {
    return formats::AsciiLower(a.path) < formats::AsciiLower(b.path);
  });
  // Names that differ only in case are neighbours after the sort, so comparing each row with the
  // one before is enough.
  for (size_t i = 1; i < rows.size(); ++i)
    if (formats::EqualsAsciiNoCase(rows[i].path, rows[i - 1].path))
      return Fail(error, rows[i - 1].path + " and " + rows[i].path + " differ only in case");
  return true;
}

std::string FormatContentList(const std::vector<ContentListRow>& rows) {
  std::string out;
  for (const ContentListRow& row : rows) out += row.path + "\t" + std::to_string(row.size) + "\t" + row.digest + "\n";
  return out;
}

}  // namespace zt::tools
