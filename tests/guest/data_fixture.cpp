/*
 * Builds the console that the data tests run on and makes the files they feed to it. The
 * constructor readies the function table, the "game" mount, the error counter, the catalogue and
 * the string pool's lock before a test body runs. The section builders return text that a test
 * joins and writes through WriteGameFile, and they read many key names from the image, so the
 * files use the names the game looks for. Other helpers put strings into guest memory and return
 * their addresses.
 */
#include "tests/guest/data_fixture.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "console/crt/platform_string.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "console/sys/vfs.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/startup_resources.h"

namespace zt::guest::testing {

DataTest::DataTest() {
  core::RegisterCoreDataFunctions(env().functions());
  console::platform().vfs().Mount("game", game_folder.path());
  // The handler only counts. ExpectFatal therefore checks two things: that the count rose by one
  // and that the call ended in an exception.
  console::platform().set_dirty_disc_handler([this](uint32_t) { ++dirty_disc; });
  core::SongCatalogueConstruct(ctx(), catalogue());
  console::RtlInitializeCriticalSection(ctx(), image::Read(image::kStringPoolLock));
}

// Guest paths use backslashes, which not every host takes as separators: "Strings\English.txt"
// becomes "Strings/English.txt" below the game folder.
void DataTest::WriteGameFile(std::string_view path, std::string_view content) {
  std::string relative(path);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  zt::testing::WriteFile(game_folder.path() / relative, content);
}

std::string DataTest::TextureFileBytes(std::string_view path) {
  // One opaque white texel: an icon sheet for ".tga", else a 32-bit DDS.
  std::vector<uint8_t> b;
  // Writes the low byte first on any host, as both formats need: 124 becomes 7C 00 00 00. `b` must
  // already reach to at + 4.
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  if (path.ends_with(".tga")) {
    // A TGA header is 18 bytes. The zeros mean no id text and no colour map, so the texel follows
    // directly.
    b.assign(18, 0);
    b[2] = 2;  // uncompressed true colour
    // The low bytes of width and height; their high bytes stay 0.
    b[12] = b[14] = 1;
    b[16] = 32;
    // The low four bits give the number of alpha bits, here 8.
    b[17] = 0x08;
  } else {
    // Four bytes of magic and a header of 124 bytes; the texel starts at 128.
    b.assign(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    put32(4, 124);
    put32(12, 1);
    put32(16, 1);
    put32(76, 32);
    put32(80, 0x41);  // RGB with alpha
    put32(88, 32);
    // The masks for red, green, blue and alpha within the 32-bit texel.
    put32(92, 0x00FF0000);
    put32(96, 0x0000FF00);
    put32(100, 0x000000FF);
    put32(104, 0xFF000000);
  }
  // With all four bytes at 255 the channel order does not matter, so the same texel serves both
  // formats.
  b.insert(b.end(), {255, 255, 255, 255});
  return std::string(b.begin(), b.end());
}

void DataTest::WriteGameTexture(std::string_view path) { WriteGameFile(path, TextureFileBytes(path)); }

uint32_t DataTest::GuestString(std::string_view text) {
  // One byte more than the text, for the closing zero.
  uint32_t a = Block(uint32_t(text.size()) + 1);
  memory().WriteCString(a, text);
  return a;
}

// The string must be initialised before it is assigned. The result is the address of the string
// record, not of its characters.
uint32_t DataTest::PlatformString(std::string_view text) {
  uint32_t s = Block(sizeof(console::PlatformString));
  console::StringInit(ctx(), s);
  console::StringAssign(ctx(), s, text);
  return s;
}

uint32_t DataTest::catalogue() const { return image::Read(image::kSongCatalogue); }

namespace {

// Gives the keys rising values in the order listed, so a value stored under the wrong key can be
// noticed. Six keys from 100 get 100 to 105.
std::string KeyLines(const rex::Memory& m, std::initializer_list<const image::String*> keys, int32_t first_value) {
  std::string lines;
  for (const image::String* k : keys) lines += image::Read(m, *k) + " = " + std::to_string(first_value++) + "\r\n";
  return lines;
}

}  // namespace

std::string DataTest::PackSection(int32_t id, bool with_v_size) {
  std::string s = "[Pack]\r\n" + image::Read(memory(), image::kCatalogueIdKey) + " = " + std::to_string(id) +
                  "\r\nIdsPackname = PACK_" + std::to_string(id) + "\r\n";
  s += KeyLines(memory(),
                {&image::kPackLeaderboardKey0, &image::kPackLeaderboardKey1, &image::kPackLeaderboardKey2,
                 &image::kPackLeaderboardKey3, &image::kPackLeaderboardKey4, &image::kPackLeaderboardKey5},
                100);
  s += "UnlockFireworkUSize = 0.125\r\n";
  // Left out on request, which gives a pack section that lacks this one key.
  if (with_v_size) s += "UnlockFireworkVSize = 0.25\r\n";
  return s;
}

// The leaderboard values start at ten times the id, so tracks do not share any: id 10 gets 100 to
// 105 and id 11 gets 110 to 115.
std::string DataTest::TrackSection(const std::string& name, int32_t id, const std::string& music_file) {
  std::string s = "[" + name + "]\r\nFilename = " + music_file + "\r\nIdsSongname = SONG_" + std::to_string(id) + "\r\n";
  s += KeyLines(memory(),
                {&image::kTrackLeaderboardKey0, &image::kTrackLeaderboardKey1, &image::kTrackLeaderboardKey2,
                 &image::kTrackLeaderboardKey3, &image::kTrackLeaderboardKey4, &image::kTrackLeaderboardKey5},
                10 * id);
  for (const char* level : {"Easy", "Medium", "Hard"}) {
    s += std::string("UnlockFireworkUCoord_") + level + " = 0.5\r\nUnlockFireworkVCoord_" + level + " = 0.75\r\n";
  }
  // Keys stand in any order: the id comes last here.
  return s + image::Read(memory(), image::kCatalogueIdKey) + " = " + std::to_string(id) + "\r\n";
}

// `extra` is appended as it is, so its lines must bring their own line ends.
std::string DataTest::ModelSection(const std::string& name, int32_t id, const std::string& extra) {
  return "[" + name + "]\r\n" + image::Read(memory(), image::kCatalogueIdKey) + " = " + std::to_string(id) +
         "\r\nFilename = shape.txt\r\n" + extra;
}

}  // namespace zt::guest::testing
