// Feeds arbitrary bytes to the console package reader as a package file and
// checks what it promises: no fault, one of its phrases on failure, entries
// whose paths stay inside the package, and files read at exactly their size.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/console_package.h"
#include "fuzz/temp_path.h"

using namespace zt::formats;

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The reader works on files: each input is written to one file of this
// process, removed at exit.
const std::filesystem::path& InputFile() {
  static const ProcessTempPath file("console_package_fuzz");
  return file.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  PackageReader reader;
  std::string error;
  if (!OpenConsolePackage(reader, InputFile(), &error)) {
    if (error != "too small to be a package" && error != "not a console package") std::abort();
    return 0;
  }
  if (reader.table_shift > 1 || (reader.data_start & 0xFFF) != 0) std::abort();
  if (!LoadPackageFileList(reader, &error)) {
    if (error != "its file list could not be read" && error != "its file list is damaged" &&
        error != "it holds no files")
      std::abort();
    if (!reader.files.empty()) std::abort();
    return 0;
  }
  bool all_read = true;
  for (const PackageDirEntry& entry : reader.files) {
    // Every component is a plain name: the path cannot leave a folder.
    const std::string& p = entry.path;
    if (p.empty() || p.front() == '/' || p.back() == '/' || p.find("//") != std::string::npos) std::abort();
    if (p.find('\\') != std::string::npos || p.find(':') != std::string::npos) std::abort();
    if (p == ".." || p.rfind("../", 0) == 0 || EndsWith(p, "/..") || p.find("/../") != std::string::npos) std::abort();
    if (FindPackageEntry(reader, p) == nullptr) std::abort();
    std::vector<uint8_t> bytes;
    if (ReadPackageEntry(reader, entry, bytes, &error)) {
      if (bytes.size() != (entry.folder ? 0 : entry.size)) std::abort();
    } else if (!bytes.empty() ||
               (!EndsWith(error, " is damaged in the package") && !EndsWith(error, " is cut short in the package"))) {
      std::abort();
    } else {
      all_read = false;
    }
  }
  // Following the blocks without their data agrees with reading them.
  const bool checked = CheckPackageEntries(reader, &error);
  if (checked && !all_read) std::abort();
  if (!checked && all_read && error != "its entries claim more data than the package holds") std::abort();
  return 0;
}
