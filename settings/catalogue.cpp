/*
 * Builds the ordered table that ties each setting's menu id to its stored key, the texts it may
 * hold and the index of its default. Three helpers generate the evenly stepped number lists; the
 * other lists are written out or shared. GetSettingCatalogue fills the table through the two
 * BuildSettingCatalogue overloads on its first call and hands out the same one afterwards.
 * Defaults are positions, so inserting or reordering choices means checking the index beside them.
 */
#include "settings/catalogue.h"

#include <string_view>

namespace zt::settings {
namespace {

using Choices = std::vector<SettingChoice>;

// The two lists differ only in order, and the order decides what a default index means: 0 is On
// here and Off in kOffOn.
const Choices kOnOff = {{"true", "On"}, {"false", "Off"}};
const Choices kOffOn = {{"false", "Off"}, {"true", "On"}};

// -100 ms to 100 ms in steps of 5.
Choices OffsetChoices() {
  Choices out;
  for (int n = 0; n <= 40; ++n) {
    // n = 0 gives "-100", n = 20 gives "0" and n = 40 gives "100"; the offsets' default indexes
    // count in these steps.
    std::string v = std::to_string(5 * n - 100);
    out.push_back({v, v + " ms"});
  }
  return out;
}

// 0 to 100 in steps of 10.
Choices CameraSpeedChoices() {
  Choices out;
  for (int n = 0; n <= 10; ++n) {
    std::string v = std::to_string(10 * n);
    out.push_back({v, v});
  }
  return out;
}

// 0.25 to 4 in quarter steps, each in its shortest decimal form.
Choices ScrollSpeedChoices() {
  static constexpr std::string_view kQuarters[] = {"", ".25", ".5", ".75"};
  Choices out;
  for (int q = 1; q <= 16; ++q) {
    // The whole part comes from q / 4 and the fraction from q % 4: q = 1 gives "0.25" and q = 6
    // gives "1.5".
    std::string v = std::to_string(q / 4) + std::string(kQuarters[q % 4]);
    out.push_back({v, v + "x"});
  }
  return out;
}

}  // namespace

void BuildSettingCatalogue(std::vector<SettingDef>& out) {
  out.clear();
  auto add = [&out](const char* id, const char* key, const char* label, const char* page, Choices choices,
                    uint64_t default_index, bool restart = false) {
    // Fields are filled by position, so this order must follow SettingDef; several neighbours are
    // texts, and swapping them would still compile.
    out.push_back({id, key, label, std::move(choices), default_index, page, restart});
  };
  // Index 16 is 5 * 16 - 100 = -20 ms, while the input offset's index 20 is 0 ms.
  add("audio_offset", "audio_offset_ms", "Audio Offset", "main", OffsetChoices(), 16);
  add("input_offset", "input_offset_ms", "Input Offset", "main", OffsetChoices(), 20);
  add("hit_timing", "hit_timing", "Show Accuracy", "modifiers", kOnOff, 0);
  add("assist_tick", "assist_tick", "Assist Tick", "modifiers", kOnOff, 1);
  add("skip_intro", "skip_intro", "Skip Intro", "main", kOnOff, 0);
  add("layout", "ui_anchor", "Menu Layout", "main", {{"edges", "Screen Edges"}, {"center", "Centred"}}, 0);
  add("aspect", "aspect_ratio", "Aspect Ratio", "video",
      {{"auto", "Match Window"}, {"16:9", "16:9"}, {"21:9", "21:9"}, {"32:9", "32:9"}}, 0);
  add("window", "window_mode", "Window Mode", "video",
      {{"fullscreen", "Fullscreen"}, {"windowed", "Windowed"}, {"borderless", "Borderless Window"}}, 0);
  add("antialiasing", "swap_post_effect", "Anti-Aliasing", "video",
      {{"none", "Off"}, {"fxaa", "FXAA"}, {"fxaa_extreme", "FXAA High"}}, 0);
  // The stored number is not the factor shown: "3" is labelled 4x, and that is the default at
  // index 2.
  add("aniso", "anisotropic_override", "Texture Filtering", "video",
      {{"0", "Off"}, {"2", "2x"}, {"3", "4x"}, {"4", "8x"}, {"5", "16x"}}, 2);
  add("glow", "output_glow", "Glow", "video", {{"0", "Off"}, {"0.3", "Low"}, {"0.6", "Medium"}, {"1", "High"}}, 0);
  add("citylight", "city_lighting", "City Lighting", "video",
      {{"0", "Off"}, {"1", "Low"}, {"2", "Medium"}, {"4", "High"}, {"8", "Very High"}, {"32", "Acid Trip"}}, 2);
  add("particles", "particle_quality", "Particle Density", "video",
      {{"0", "0x"},
       {"0.25", "0.25x"},
       {"0.5", "0.5x"},
       {"0.75", "0.75x"},
       {"1", "1x"},
       {"2", "2x"},
       {"3", "3x"},
       {"4", "4x"},
       {"5", "5x"}},
      4);
  // The generated list starts at q = 1, so index 3 is q = 4, a speed of 4 / 4 = 1.
  add("scroll_speed", "scroll_speed", "Scroll Speed", "modifiers", ScrollSpeedChoices(), 3);
  add("rocket_acceleration", "rocket_acceleration", "Rocket Acceleration", "modifiers",
      {{"false", "Default"}, {"true", "Static"}}, 0);
  add("horizontal_drift", "horizontal_drift", "Horizontal Drift", "modifiers", {{"true", "Default"}, {"false", "Off"}},
      0);
  add("ddr_mode", "ddr_mode", "DDR Mode", "modifiers", kOffOn, 0);
  add("keyboard", "mnk_mode", "Use Keyboard", "keyboard", kOffOn, 1);
  add("visualizer", "visualizer_sensitivity", "Visualizer Sensitivity", "modifiers",
      {{"0.5", "Low"}, {"1", "Normal"}, {"2", "High"}, {"4", "Very High"}}, 1);
  add("camera_speed", "camera_speed", "Camera Speed", "modifiers", CameraSpeedChoices(), 10);
  add("autoplay", "autoplay", "Autoplay", "modifiers", kOffOn, 0);
  // The key is the negative of its label: storing "true" is what the player sees as Off.
  add("no_background", "no_background", "Background", "modifiers", {{"false", "Default"}, {"true", "Off"}}, 0);
  add("waterglow", "water_glow", "Water Glow", "video", {{"0", "Off"}, {"0.5", "Low"}, {"1", "Medium"}, {"2", "High"}},
      3);
  add("hdr", "output_hdr", "HDR", "video", kOffOn, 0);
  // Index 5 is "display", shown as Monitor; the closing true marks the setting as needing a
  // restart.
  add("framerate", "frame_rate", "Frame Rate", "video",
      {{"60", "60"}, {"120", "120"}, {"144", "144"}, {"240", "240"}, {"unlocked", "Unlocked"}, {"display", "Monitor"}},
      5, true);
  add("resolution", "resolution_scale", "Resolution", "video",
      {{"1", "720p"}, {"2", "1440p"}, {"3", "2160p"}, {"4", "2880p"}}, 0, true);
}

std::vector<SettingDef> BuildSettingCatalogue() {
  std::vector<SettingDef> out;
  BuildSettingCatalogue(out);
  return out;
}

const std::vector<SettingDef>& GetSettingCatalogue() {
  static const std::vector<SettingDef> catalogue = BuildSettingCatalogue();
  return catalogue;
}

}  // namespace zt::settings
