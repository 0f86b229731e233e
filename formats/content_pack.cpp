/*
 * Decides whether a package is a usable content pack by testing header fields first and contents
 * afterwards. The first failed test settles the verdict, and the reader stays filled for the
 * caller.
 */
#include "formats/content_pack.h"

#include "formats/program_header.h"

namespace zt::formats {

PackVerdict JudgeContentPack(PackageReader& reader, const std::filesystem::path& path, uint32_t game_title,
                             uint32_t prototype_title, PackCheck check) {
  PackVerdict verdict;
  // Returns a copy of the shared verdict, so flags set before a refusal, such as prototype_title,
  // reach the caller with it.
  auto refuse = [&](PackProblem problem, std::string reason) {
    verdict.problem = problem;
    verdict.reason = std::move(reason);
    return verdict;
  };
  std::string error;
  if (!OpenConsolePackage(reader, path, &error)) return refuse(PackProblem::kNotPackage, error);
  verdict.prototype_title = reader.title_id == prototype_title;
  if (reader.title_id != game_title && !verdict.prototype_title) {
    return refuse(PackProblem::kOtherTitle, "it is for another game (title " + FormatTitleId(reader.title_id) + ")");
  }
  if (reader.content_type == kPackageContentGame) {
    return refuse(PackProblem::kGameItself, "it is the game's own package, not a content pack");
  }
  if (reader.content_type != kPackageContentDlc) {
    return refuse(PackProblem::kNotDlc,
                  "it is not downloadable content (content type " + FormatTitleId(reader.content_type) + ")");
  }
  // The file list is read whatever the magic, so that the launcher can tell
  // whether it is readable.
  if (check == PackCheck::kWhole) verdict.list_read = LoadPackageFileList(reader, &error);
  if (reader.magic != "LIVE" && reader.magic != "PIRS") {
    return refuse(PackProblem::kMagic, "it is a \"" + reader.magic + "\" package; content packs are LIVE or PIRS");
  }
  if (check == PackCheck::kHeader) return verdict;
  // The short circuit leaves error with the list's own phrase when the list already failed.
  if (!verdict.list_read || !CheckPackageEntries(reader, &error)) return refuse(PackProblem::kContents, error);
  // Entry paths include their folders, so only a root entry matches: "songs/contents.txt" does
  // not, while "CONTENTS.TXT" does.
  const PackageDirEntry* catalogue = FindPackageEntry(reader, kPackCatalogueName);
  if (catalogue == nullptr || catalogue->folder) {
    return refuse(PackProblem::kNoCatalogue, "it holds no contents.txt, the list of its songs");
  }
  return verdict;
}

}  // namespace zt::formats
