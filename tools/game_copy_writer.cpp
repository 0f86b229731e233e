#include "tools/game_copy_writer.h"

#include <array>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/shaders/builtin_programs.h"
#include "runtime/rex/memory/memory.h"
#include "tools/bundle_writer.h"
#include "tools/font_file_writer.h"
#include "tools/program_file_writer.h"
#include "tools/script_archive_writer.h"
#include "tools/synthetic_city.h"
#include "tools/synthetic_scripts.h"
#include "tools/synthetic_song.h"
#include "tools/sound_file_writer.h"
#include "tools/strings_file_writer.h"
#include "tools/text_lines_writer.h"
#include "tools/texture_file_writer.h"

namespace zt::tools {
namespace fs = std::filesystem;
namespace image = zt::guest::image;
namespace {

constexpr uint32_t kImageBase = 0x82000000;
constexpr uint32_t kImageSize = 0x00320000;
constexpr uint32_t kDataStart = kImageBase + 0x1000;  // the first page holds the headers
constexpr uint32_t kHeaderPageData = 0x600;          // and from here the image's first values

constexpr std::array<const image::String*, 18> kFireworkFiles = {
    &image::kFireworkSettingsFile0,  &image::kFireworkSettingsFile1,  &image::kFireworkSettingsFile2,
    &image::kFireworkSettingsFile3,  &image::kFireworkSettingsFile4,  &image::kFireworkSettingsFile5,
    &image::kFireworkSettingsFile6,  &image::kFireworkSettingsFile7,  &image::kFireworkSettingsFile8,
    &image::kFireworkSettingsFile9,  &image::kFireworkSettingsFile10, &image::kFireworkSettingsFile11,
    &image::kFireworkSettingsFile12, &image::kFireworkSettingsFile13, &image::kFireworkSettingsFile14,
    &image::kFireworkSettingsFile15, &image::kFireworkSettingsFile16, &image::kFireworkSettingsFile17,
};
constexpr std::array<const image::String*, 4> kFireworkSections = {
    &image::kFireworkSectionName0, &image::kFireworkSectionName1, &image::kFireworkSectionName2,
    &image::kFireworkSectionName3};

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The host path of a "game:\..." file name, or empty for anything else.
fs::path GameFile(const fs::path& folder, std::string_view name) {
  constexpr std::string_view kPrefix = "game:\\";
  if (name.substr(0, kPrefix.size()) != kPrefix || name.find('%') != std::string_view::npos) return {};
  fs::path path = folder;
  std::string_view rest = name.substr(kPrefix.size());
  while (!rest.empty()) {
    size_t cut = rest.find('\\');
    path /= std::string(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  }
  return path;
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Fail(error, "cannot write " + path.string());
  return true;
}

}  // namespace

int32_t SyntheticSparkCount(uint32_t file, uint32_t section) {
  // The smallest section of the first file keeps a single spark.
  return file == 0 && section == 0 ? 1 : int32_t(20 * (section + 1) + 5 * file);
}

std::string SyntheticFireworkSettings(uint32_t file) {
  std::string text;
  for (uint32_t section = 0; section < kFireworkSections.size(); ++section) {
    text += "[" + std::string(kFireworkSections[section]->text) + "]\r\n";
    text +=
        std::string(image::kFireworkKey1.text) + " = " + std::to_string(SyntheticSparkCount(file, section)) + "\r\n";
  }
  return text;
}

std::vector<ScriptArchiveFile> GameCopyScripts(const GameCopySpec& spec) {
  std::vector<ScriptArchiveFile> files;
  for (const SyntheticScript& script : SyntheticScripts()) {
    files.push_back({std::string(script.name), std::string(script.text), script.name == kPrecompiledProbe});
  }
  auto put = [&files](const std::string& name, const std::string& text) {
    for (ScriptArchiveFile& f : files) {
      if (f.name == name) {
        f = {name, text, false};
        return;
      }
    }
    files.push_back({name, text, false});
  };
  if (!spec.startup_script.empty()) put(std::string(image::kStartupScriptName.text), spec.startup_script);
  for (const auto& [name, text] : spec.scripts) put(name, text);
  return files;
}

bool WriteSyntheticGameCopy(const fs::path& folder, const GameCopySpec& spec, std::string* error) {
  // Lay the registry's values in a console memory of our own and take the
  // image's bytes from there: one place says where each value lies.
  rex::Memory memory;
  if (!memory.Commit(kImageBase, kImageSize) || !image::CommitChosenRegion(memory)) {
    return Fail(error, "cannot reserve console memory for the image");
  }
  image::LayDefaults(memory);
  // The song clock runs from the music's first sample: the synthetic
  // chart's first notes (from 1 s) are then played like every other one.
  // (The registry's value, the seek lead's 2 s, would start the clock 2 s
  // in, past them.)
  image::Lay(memory, image::kSongTimeOffset, 0.0f);
  image::Lay(memory, image::kBurstFlashIntensity, kSyntheticFlashPeak);
  std::vector<uint8_t> data(kImageBase + kImageSize - kDataStart);
  memory.ReadBytes(kDataStart, data.data(), static_cast<uint32_t>(data.size()));

  ProgramFileSpec program;
  program.header_page_offset = kHeaderPageData;
  program.header_page_data.resize(kDataStart - kImageBase - kHeaderPageData);
  memory.ReadBytes(kImageBase + kHeaderPageData, program.header_page_data.data(),
                   static_cast<uint32_t>(program.header_page_data.size()));
  program.title_id = spec.title_id;
  program.version = spec.version;
  program.base = kImageBase;
  program.image_size = kImageSize;
  program.compression = ProgramCompression::kBasic;
  program.sections.push_back({".data", std::move(data), kDataStart});
  if (spec.with_scripts) {
    std::string archive_error;
    std::optional<std::vector<uint8_t>> archive = WriteScriptArchive(GameCopyScripts(spec), &archive_error);
    if (!archive) return Fail(error, "cannot write the script archive: " + archive_error);
    // The archive's section follows the image's data; the image grows to
    // hold it.
    const uint32_t size = (uint32_t(archive->size()) + 0xFFFF) & ~0xFFFFu;
    program.sections.push_back({std::string(image::kScriptArchiveSection.text), std::move(*archive),
                                kImageBase + kImageSize});
    program.image_size = kImageSize + size;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!WriteProgramFile(folder / "default.xex", program, error)) return false;
  if (!spec.with_data_files) return true;

  // The 85 sound banks: WAVE tones of distinct pitches, and XMA banks of
  // silent packets that loop for ever.
  const std::string folder_text(image::kSoundFolderPath.text);
  for (const image::String& bank : image::kSoundBankNames) {
    const std::string name(bank.text);
    const uint32_t index = uint32_t(&bank - image::kSoundBankNames.data());
    std::vector<uint8_t> bytes;
    if (name.ends_with(".xma")) {
      XmaFileSpec xma;
      xma.loop_count = 255;
      xma.loop_end = xma.packets_per_stream * 4 * 512;
      bytes = WriteXmaFile(xma);
    } else {
      WaveFileSpec wave;
      wave.samples = SquareTone(2048, 20 + 2 * index, 8000);
      bytes = WriteWaveFile(wave);
    }
    if (!WriteBytes(GameFile(folder, folder_text + "\\" + name), bytes, error)) return false;
  }

  // The game's shader files: containers of their kind carrying the tag of
  // their role.
  for (const guest::shaders::ShaderFileRole& role : guest::shaders::ShaderFileRoles()) {
    const fs::path path = GameFile(folder, guest::shaders::ShaderFilePath(role));
    if (path.empty()) continue;
    if (!WriteBytes(path, guest::shaders::ShaderFileContainer(role), error)) return false;
  }

  // The city: its scene data file and the bundle of its textures.
  if (!WriteBytes(GameFile(folder, image::kSceneDataFile.text), WriteSceneFile(SyntheticCity()), error) ||
      !WriteBytes(GameFile(folder, image::kSceneTextureBundleFile.text), WriteBundle(SyntheticCityBundle()), error)) {
    return false;
  }
  // The font data file, and the interface's textures with the font's atlas
  // as texture 0.
  std::string font_error;
  const std::optional<RasterisedFont> font = SyntheticFont(&font_error);
  if (!font) return Fail(error, font_error);
  if (!WriteBytes(GameFile(folder, image::kFontFileName.text), WriteFontFile(font->faces), error) ||
      !WriteBytes(GameFile(folder, image::kUiBundlePath.text), WriteBundle(SyntheticInterfaceBundle(font->atlas)),
                  error)) {
    return false;
  }

  // The strings file of each language at the main path.
  for (const std::string& language : StringsLanguages()) {
    if (!WriteBytes(GameFile(folder, MainStringsFilePath(language)), WriteStringsFile(SyntheticStringsFile(language)),
                    error)) {
      return false;
    }
  }

  // The text-lines file: the start-up ends in the damaged-disc screen
  // without it.
  if (!WriteBytes(GameFile(folder, image::kTextLinesFileName.text), WriteTextLinesFile(SyntheticTextLines()), error)) {
    return false;
  }

  // The 18 firework settings files, each with its four sections' counts.
  for (uint32_t file = 0; file < kFireworkFiles.size(); ++file) {
    const std::string text = SyntheticFireworkSettings(file);
    // Under the name the image holds at the game's place for it.
    if (!WriteBytes(GameFile(folder, image::Read(memory, *kFireworkFiles[file])),
                    std::vector<uint8_t>(text.begin(), text.end()),
                    error)) {
      return false;
    }
  }

  // The base catalogue and its song.
  for (const SyntheticSongFile& file : SyntheticSongFiles()) {
    if (!WriteBytes(GameFile(folder, file.name), file.bytes, error)) return false;
  }

  // Every other data file the registry names, and the catalogue's icon
  // sheet: text files empty, texture files small real ones of their kind
  // (a cube where the cube load reads it), others a few bytes.
  std::vector<std::string_view> names = {"game:\\Content\\Unlock_firework_Icons.tga"};
  for (const image::Value* v : image::All()) {
    if (v->kind == image::Kind::kString) names.push_back(v->text);
  }
  for (std::string_view name : names) {
    fs::path path = GameFile(folder, name);
    if (path.empty() || fs::exists(path, ec)) continue;
    std::string ext = path.extension().string();
    std::vector<uint8_t> bytes = WriteTextureFileFor(std::string(name), name == image::kSceneFileTextureFile.text);
    if (bytes.empty() && ext != ".txt" && ext != ".ini") bytes.assign(64, 0);
    if (ext == ".xpr") bytes = WriteBundle({});  // resource bundles: a sound bundle of no resources
    if (!WriteBytes(path, bytes, error)) return false;
  }
  return true;
}

}  // namespace zt::tools
