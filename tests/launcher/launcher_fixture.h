#pragma once
// Synthetic game copies, manifests and packages for the launcher's tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/content_manifest.h"
#include "launcher/file_ops.h"
#include "launcher/sha256.h"
#include "launcher/title_ids.h"
#include "tests/support/test_support.h"
#include "tools/console_package_writer.h"
#include "tools/program_file_writer.h"

namespace zt::launcher::test {

namespace fs = std::filesystem;

inline std::string ProgramBytes(uint32_t title_id = GameTitleId(), uint32_t version = 0x20004100) {
  tools::ProgramFileSpec spec;
  spec.title_id = title_id;
  spec.version = version;
  spec.sections.push_back({".rdata", {1, 2, 3, 4}});
  const std::vector<uint8_t> bytes = tools::BuildProgramFile(spec);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string Sha(const std::string& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }

// Path to bytes; the game copy the tests' manifest describes.
using Files = std::map<std::string, std::string>;

inline Files TestedFiles() {
  return {
      {"default.xex", ProgramBytes()},
      {"Content/a.lvl", "level a"},
      {"Content/Levels/b.lvl", "level b, a little longer"},
      {"Fireworks/c.fw", std::string(3000, 'c')},
      {"Models/d.mdl", std::string((1 << 20) + 100, 'd')},  // more than one 1 MiB piece
      {"Sounds/e.xma", "e"},
      {"Textures/f.tex", "ff"},
      {"UI/g.txt", "ggg"},
  };
}

inline void WriteFiles(const fs::path& folder, const Files& files) {
  for (const auto& [path, bytes] : files) testing::WriteFile(folder / path, bytes);
}

inline uint64_t TotalSize(const Files& files) {
  uint64_t total = 0;
  for (const auto& [path, bytes] : files) total += bytes.size();
  return total;
}

// Builds a package of the files: a content pack is a "LIVE" package, any
// other content a "CON " one, as they come from the console.
inline void WritePackage(const fs::path& path, const Files& files, uint32_t title_id = GameTitleId(),
                         uint32_t content_type = 0xD0000, std::string display_name = "Zantorra") {
  tools::ConsolePackageWriter writer(tools::PackageHeaderSpec{.magic = content_type == 2 ? "LIVE" : "CON ",
                                                              .content_type = content_type,
                                                              .title_id = title_id,
                                                              .display_name = std::move(display_name)});
  for (const auto& [name, bytes] : files) writer.AddFile(name, std::string_view(bytes), tools::BlockLayout::kChained);
  ASSERT_TRUE(writer.Write(path));
}

// A temporary folder, a manifest of the tests' own (restored afterwards) and
// no file faults.
class LauncherTest : public ::testing::Test {
 protected:
  ~LauncherTest() override {
    SetContentManifestOverride(std::nullopt);
    SetFileFaultHook({});
  }

  // The manifest lists these files, sorted as the built-in one is.
  void UseManifest(const Files& files) {
    std::vector<ManifestEntry> rows;
    for (const auto& [path, bytes] : files) {
      strings_.push_back(std::make_unique<std::string>(path));
      const char* p = strings_.back()->c_str();
      strings_.push_back(std::make_unique<std::string>(Sha(bytes)));
      rows.push_back({p, bytes.size(), strings_.back()->c_str()});
    }
    std::sort(rows.begin(), rows.end(), [](const ManifestEntry& a, const ManifestEntry& b) {
      std::string x = a.path, y = b.path;
      for (char& c : x) c = char(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : y) c = char(std::tolower(static_cast<unsigned char>(c)));
      return x < y;
    });
    SetContentManifestOverride(std::move(rows));
  }

  // Makes every step of this kind on a path with this file name fail; with
  // `also`, runs that instead and lets the step go through (a cancel mid-way).
  void FailStep(FileStep step, std::string file_name, std::function<void()> also = {}) {
    SetFileFaultHook([=](FileStep s, const fs::path& p) {
      if (s != step || p.filename() != file_name) return false;
      if (also) also();
      return !also;  // with `also`, the step itself goes through
    });
  }

  testing::TempDir dir;

 private:
  std::vector<std::unique_ptr<std::string>> strings_;
};

}  // namespace zt::launcher::test
