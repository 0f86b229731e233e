#include "tools/synthetic_song.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <utility>

#include "game/guest/image_data.h"
#include "tools/sound_file_writer.h"

namespace zt::tools {
namespace {

namespace image = zt::guest::image;

constexpr uint32_t kSamplesPerPacket = 4 * 512;  // the packet writer's frames of 512 samples
constexpr uint32_t kMainPathPoints = 16;
constexpr uint32_t kLeadPathPoints = 4;

std::string Number(float v) {
  char text[32];
  const auto [last, ec] = std::to_chars(text, text + sizeof(text), v);
  return ec == std::errc() ? std::string(text, last) : std::string("0");
}

std::string Key(const image::String& key, const std::string& value) {
  return std::string(key.text) + " = " + value + "\r\n";
}

// The song's base name: the content folder and the music file less its
// extension, as the game builds it from the track.
std::string SongBase() {
  const std::string_view music = kSyntheticSongMusicFile;
  return std::string(image::kBaseContentRoot.text) + std::string(music.substr(0, music.rfind('.')));
}

// A spline file of `points` in world units: the file holds them in its own
// units, which the game scales, x and y by one factor and z by another.
std::vector<uint8_t> PathFile(std::vector<SplinePoint> points) {
  const float xy = std::bit_cast<float>(image::kSplineScaleXY.bits);
  const float z = std::bit_cast<float>(image::kSplineScaleZ.bits);
  for (SplinePoint& p : points) p = {p.x / xy, p.y / xy, p.z / z};
  return WriteSplineFile(points);
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::vector<SplinePoint> SyntheticLaunchPoints() {
  std::vector<SplinePoint> points;
  for (int i = -2; i <= 2; ++i) {
    points.push_back({kSyntheticTargetPoint.x + 3.0f * float(i), kSyntheticCameraPoint.y, kSyntheticTargetPoint.z});
  }
  return points;
}

std::vector<float> SyntheticNoteTimes(int32_t level) {
  const float step = level == 2 ? 0.25f : 0.5f;
  std::vector<float> times;
  const int32_t count = int32_t(std::lround((kSyntheticLastNote - kSyntheticFirstNote) / step)) + 1;
  for (int32_t i = 0; i < count; ++i) times.push_back(kSyntheticFirstNote + step * float(i));
  return times;
}

std::string SyntheticCatalogue() {
  const image::String* pack_keys[6] = {&image::kPackLeaderboardKey0, &image::kPackLeaderboardKey1,
                                       &image::kPackLeaderboardKey2, &image::kPackLeaderboardKey3,
                                       &image::kPackLeaderboardKey4, &image::kPackLeaderboardKey5};
  const image::String* track_keys[6] = {&image::kTrackLeaderboardKey0, &image::kTrackLeaderboardKey1,
                                        &image::kTrackLeaderboardKey2, &image::kTrackLeaderboardKey3,
                                        &image::kTrackLeaderboardKey4, &image::kTrackLeaderboardKey5};
  // The pack section comes first: the reader takes the first section as
  // the pack's.
  std::string s =
      "[Pack]\r\n" + Key(image::kCatalogueIdKey, "0") + "IdsPackname = " + std::string(kSyntheticPackTextId) + "\r\n";
  for (int i = 0; i < 6; ++i) s += Key(*pack_keys[i], std::to_string(kSyntheticPackViews[i]));
  s += "UnlockFireworkUSize = 0.125\r\nUnlockFireworkVSize = 0.25\r\n";
  s += "[Track_Synthetic]\r\n" + Key(image::kCatalogueIdKey, "0") +
       "Filename = " + std::string(kSyntheticSongMusicFile) + "\r\nIdsSongname = " + std::string(kSyntheticSongTextId) +
       "\r\n";
  for (int i = 0; i < 6; ++i) s += Key(*track_keys[i], std::to_string(kSyntheticTrackViews[i]));
  // The track's unlock icons: the first three cells of the icon sheet.
  const char* levels[3] = {"Easy", "Medium", "Hard"};
  for (int i = 0; i < 3; ++i) {
    s += std::string("UnlockFireworkUCoord_") + levels[i] + " = " + Number(0.125f * float(i)) + "\r\n";
    s += std::string("UnlockFireworkVCoord_") + levels[i] + " = 0\r\n";
  }
  return s;
}

std::string SyntheticChart(int32_t level) {
  const image::String* buttons[4] = {&image::kTokenButton0, &image::kTokenButton2, &image::kTokenButton4,
                                     &image::kTokenButton6};
  const float beats_per_second = kSyntheticChartTempo / std::bit_cast<float>(image::kMinutesToSeconds.bits);
  // Rows 1 to 4 are the header the game reads; rows 0 and 5 are free text.
  std::string s = "Synthetic song\r\n";
  s += std::string(image::kKeyTempo.text) + "\t" + Number(kSyntheticChartTempo) + "\r\n";
  s += std::string(image::kKeySongLength.text) + "\t" + Number(kSyntheticSongSeconds) + "\r\n";
  s += std::string(image::kKeyTimeOffset.text) + "\t0\r\n";
  s += std::string(image::kKeyFlightTime.text) + "\t" + Number(kSyntheticFlightSeconds) + "\r\n";
  s += "Launch\tHit\tLane\tFirework\tButton\tBurst\tFrom\r\n";
  // A note: launch beat, hit beat, lane 0, the firework's kind, its button,
  // no burst of its own, launched from the nearest launch point.
  const std::vector<float> times = SyntheticNoteTimes(level);
  for (size_t i = 0; i < times.size(); ++i) {
    const float hit = times[i] * beats_per_second;
    const float launch = (times[i] - kSyntheticFlightSeconds) * beats_per_second;
    const image::String& button = level == 0 ? image::kTokenButton0 : *buttons[i % 4];
    s += Number(launch) + "\t" + Number(hit) + "\t0\t" + std::string(image::kTokenKind12.text) + "\t" +
         std::string(button.text) + "\t\tN\r\n";
  }
  return s;
}

std::vector<SyntheticSongFile> SyntheticSongFiles() {
  std::vector<SyntheticSongFile> files;
  files.push_back({std::string(image::kBaseContentRoot.text) + "contents.txt", Bytes(SyntheticCatalogue())});
  const std::string base = SongBase();
  const image::String* charts[3] = {&image::kChartSuffixEasy, &image::kChartSuffixMedium, &image::kChartSuffixHard};
  for (int32_t level = 0; level < 3; ++level) {
    files.push_back({base + std::string(charts[level]->text), Bytes(SyntheticChart(level))});
  }

  // The camera and target paths, each with its lead-in and lead-out files
  // at the same place; the launch path has none.
  const std::pair<const image::String*, SplinePoint> still[2] = {{&image::kSongFileSuffix1, kSyntheticCameraPoint},
                                                                 {&image::kSongFileSuffix2, kSyntheticTargetPoint}};
  for (const auto& [suffix, point] : still) {
    const std::string name = base + std::string(suffix->text);
    const std::string stem = name.substr(0, name.size() - 4);  // less ".spl"
    files.push_back({name, PathFile(std::vector<SplinePoint>(kMainPathPoints, point))});
    files.push_back(
        {stem + std::string(image::kLeadInSuffix.text), PathFile(std::vector<SplinePoint>(kLeadPathPoints, point))});
    files.push_back(
        {stem + std::string(image::kLeadOutSuffix.text), PathFile(std::vector<SplinePoint>(kLeadPathPoints, point))});
  }
  files.push_back({base + std::string(image::kSongFileSuffix3.text), PathFile(SyntheticLaunchPoints())});

  // The music: silent packets for the whole song, its loop region the
  // whole song (the paths span it), played once.
  XmaFileSpec music;
  music.rate = kSyntheticSongRate;
  music.length = uint32_t(kSyntheticSongSeconds * float(kSyntheticSongRate));
  music.packets_per_stream = (music.length + kSamplesPerPacket - 1) / kSamplesPerPacket;
  music.loop_count = 0;
  music.loop_begin = 0;
  music.loop_end = music.length;
  files.push_back(
      {std::string(image::kBaseContentRoot.text) + std::string(kSyntheticSongMusicFile), WriteXmaFile(music)});
  return files;
}

}  // namespace zt::tools
