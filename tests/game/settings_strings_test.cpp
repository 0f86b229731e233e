/*
 * Parses the text that PortStringTable() returns, one "key = value" line at a time, into an
 * ordered list of keys and a map from key to text. The map serves the checks of single texts,
 * while the list keeps the line order that the final loop needs. The splitting loop has to come
 * first, since the later checks read what it collected.
 */
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "game/src/settings.h"

namespace ztr {
namespace {

TEST(AddedStrings, TableFromTheCatalogueAndMenu) {
  std::string table = PortStringTable();
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.back(), '\n');
  std::istringstream in(table);
  std::string line;
  std::vector<std::string> keys;
  std::map<std::string, std::string> text;
  while (std::getline(in, line)) {
    size_t eq = line.find(" = ");
    ASSERT_NE(eq, std::string::npos) << line;
    // With a second separator in a line it would be unclear where the text starts, as the split
    // takes the first one.
    EXPECT_EQ(line.find(" = ", eq + 1), std::string::npos) << line;
    std::string key = line.substr(0, eq);
    EXPECT_EQ(key.rfind("ZTVX_", 0), 0u) << line;
    EXPECT_TRUE(text.emplace(key, line.substr(eq + 3)).second) << "twice: " << key;
    keys.push_back(key);
  }
  ASSERT_EQ(keys.size(), 370u);
  EXPECT_EQ(keys.front(), "ZTVX_SETTINGS");
  EXPECT_EQ(text["ZTVX_SETTINGS"], "ZTVX Settings");

  const std::map<std::string, std::string> expected = {
      {"ZTVX_T_page_main", "ZTVX Settings"},
      {"ZTVX_T_page_calibrate", "Auto Calibration"},
      {"ZTVX_T_page_timing", "Calibration"},
      {"ZTVX_CAL_TAP_0", "0 / 16"},
      {"ZTVX_CAL_TAP_16", "16 / 16"},
      {"ZTVX_CAL_TAP_M3", "-3 / 16"},
      {"ZTVX_C_aniso_3", "4x"},
      {"ZTVX_C_audio_offset_1", "-100 ms"},
      {"ZTVX_CAL_audio_offset_1", "Audio Offset  -100 ms"},
      {"ZTVX_CAL_input_offset_41", "Input Offset  100 ms"},
      {"ZTVX_C_scroll_speed_16", "4x"},
      {"ZTVX_T_framerate", "Frame Rate"},
      {"ZTVX_C_framerate_6", "Monitor"},
      {"ZTVX_T_action_bind_a", "A (green)"},
      {"ZTVX_RESTART_SONG_INFO",
       "Are you sure you want to restart this song?  Doing so will mean your current score will not be saved."},
      {"ZTVX_QUIT_CONFIRM", "Exit ~~{A}~~"},
  };
  // A missing key is created here with an empty text, so it shows up as a mismatch under its name.
  for (const auto& [key, value] : expected) EXPECT_EQ(text[key], value) << key;
  EXPECT_EQ(text.count("ZTVX_CAL_TAP_17"), 0u);

  // Each offset choice line is followed by its calibration line; no other
  // setting has calibration lines.
  size_t calibration = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].rfind("ZTVX_CAL_audio_offset_", 0) == 0 || keys[i].rfind("ZTVX_CAL_input_offset_", 0) == 0) {
      ++calibration;
      // substr(9) drops "ZTVX_CAL_", so "ZTVX_CAL_audio_offset_1" must directly follow
      // "ZTVX_C_audio_offset_1".
      EXPECT_EQ(keys[i - 1], "ZTVX_C_" + keys[i].substr(9)) << keys[i];
    }
  }
  EXPECT_EQ(calibration, 82u);
}

}  // namespace
}  // namespace ztr
