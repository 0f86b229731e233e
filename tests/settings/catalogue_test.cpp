/*
 * Pins the settings catalogue and the menu pages that show it, so that a changed id, key, label,
 * default or order fails here. Structural rules come first, then a table spells out the settings
 * row by row and leaves four regular choice lists to a test of their own. The last tests check
 * that the catalogue and the menu model are each one shared object, and that each setting has
 * exactly one place in the menu.
 */
#include "settings/catalogue.h"

#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "settings/menu_model.h"

namespace zt::settings {
namespace {

// The reference points into the shared catalogue, so it stays good after the call. An unknown id
// throws, which fails the calling test, since there is no entry to refer to.
const SettingDef& Find(const std::string& id) {
  for (const SettingDef& s : GetSettingCatalogue()) {
    if (s.id == id) return s;
  }
  throw std::runtime_error("no setting " + id);
}

std::vector<std::string> Values(const SettingDef& s) {
  std::vector<std::string> out;
  for (const SettingChoice& c : s.choices) out.push_back(c.value);
  return out;
}

TEST(SettingCatalogue, Invariants) {
  const auto& cat = GetSettingCatalogue();
  // Fatal, because front() and back() below need a catalogue that is not empty.
  ASSERT_EQ(cat.size(), 26u);
  std::set<std::string> ids, keys;
  size_t choices = 0;
  std::map<std::string, int> pages;
  for (const SettingDef& s : cat) {
    SCOPED_TRACE(s.id);
    // insert().second is false for a repeat, so this catches two settings that share an id; the
    // next line does the same for keys.
    EXPECT_TRUE(ids.insert(s.id).second);
    EXPECT_TRUE(keys.insert(s.key).second);
    // The default is a position in the choice list, not a value, so it must stay below the list's
    // size. This also rejects a setting with no choices.
    EXPECT_LT(s.defaultIndex, s.choices.size());
    std::vector<std::string> all = Values(s);
    std::set<std::string> values(all.begin(), all.end());
    EXPECT_EQ(values.size(), s.choices.size()) << "duplicate value";
    EXPECT_EQ(s.restartRequired, s.id == "framerate" || s.id == "resolution");
    choices += s.choices.size();
    ++pages[s.page];
  }
  EXPECT_EQ(choices, 183u);
  // Comparing whole maps also catches a page name that is new or misspelt. The counts add up to
  // the 26 settings: 4 + 11 + 10 + 1.
  EXPECT_EQ(pages, (std::map<std::string, int>{{"main", 4}, {"video", 11}, {"modifiers", 10}, {"keyboard", 1}}));
  EXPECT_EQ(cat.front().id, "audio_offset");
  EXPECT_EQ(cat.back().id, "resolution");
}

// Every setting in catalogue order. Choices are "value=label" joined by
// "|"; the rule-made lists (checked below) give only their count.
TEST(SettingCatalogue, EverySettingInOrder) {
  struct Row {
    const char* id;
    const char* key;
    const char* label;
    const char* page;
    const char* choices;
    size_t choice_count;
    uint64_t default_index;
    bool restart;
  };
  const Row rows[] = {
      {"audio_offset", "audio_offset_ms", "Audio Offset", "main", "", 41, 16, false},
      {"input_offset", "input_offset_ms", "Input Offset", "main", "", 41, 20, false},
      {"hit_timing", "hit_timing", "Show Accuracy", "modifiers", "true=On|false=Off", 2, 0, false},
      {"assist_tick", "assist_tick", "Assist Tick", "modifiers", "true=On|false=Off", 2, 1, false},
      {"skip_intro", "skip_intro", "Skip Intro", "main", "true=On|false=Off", 2, 0, false},
      {"layout", "ui_anchor", "Menu Layout", "main", "edges=Screen Edges|center=Centred", 2, 0, false},
      {"aspect", "aspect_ratio", "Aspect Ratio", "video", "auto=Match Window|16:9=16:9|21:9=21:9|32:9=32:9", 4, 0,
       false},
      {"window", "window_mode", "Window Mode", "video",
       "fullscreen=Fullscreen|windowed=Windowed|borderless=Borderless Window", 3, 0, false},
      {"antialiasing", "swap_post_effect", "Anti-Aliasing", "video", "none=Off|fxaa=FXAA|fxaa_extreme=FXAA High", 3, 0,
       false},
      {"aniso", "anisotropic_override", "Texture Filtering", "video", "0=Off|2=2x|3=4x|4=8x|5=16x", 5, 2, false},
      {"glow", "output_glow", "Glow", "video", "0=Off|0.3=Low|0.6=Medium|1=High", 4, 0, false},
      {"citylight", "city_lighting", "City Lighting", "video",
       "0=Off|1=Low|2=Medium|4=High|8=Very High|32=Acid Trip", 6, 2, false},
      {"particles", "particle_quality", "Particle Density", "video",
       "0=0x|0.25=0.25x|0.5=0.5x|0.75=0.75x|1=1x|2=2x|3=3x|4=4x|5=5x", 9, 4, false},
      {"scroll_speed", "scroll_speed", "Scroll Speed", "modifiers", "", 16, 3, false},
      {"rocket_acceleration", "rocket_acceleration", "Rocket Acceleration", "modifiers", "false=Default|true=Static",
       2, 0, false},
      {"horizontal_drift", "horizontal_drift", "Horizontal Drift", "modifiers", "true=Default|false=Off", 2, 0, false},
      {"ddr_mode", "ddr_mode", "DDR Mode", "modifiers", "false=Off|true=On", 2, 0, false},
      {"keyboard", "mnk_mode", "Use Keyboard", "keyboard", "false=Off|true=On", 2, 1, false},
      {"visualizer", "visualizer_sensitivity", "Visualizer Sensitivity", "modifiers",
       "0.5=Low|1=Normal|2=High|4=Very High", 4, 1, false},
      {"camera_speed", "camera_speed", "Camera Speed", "modifiers", "", 11, 10, false},
      {"autoplay", "autoplay", "Autoplay", "modifiers", "false=Off|true=On", 2, 0, false},
      {"no_background", "no_background", "Background", "modifiers", "false=Default|true=Off", 2, 0, false},
      {"waterglow", "water_glow", "Water Glow", "video", "0=Off|0.5=Low|1=Medium|2=High", 4, 3, false},
      {"hdr", "output_hdr", "HDR", "video", "false=Off|true=On", 2, 0, false},
      {"framerate", "frame_rate", "Frame Rate", "video",
       "60=60|120=120|144=144|240=240|unlocked=Unlocked|display=Monitor", 6, 5, true},
      {"resolution", "resolution_scale", "Resolution", "video", "1=720p|2=1440p|3=2160p|4=2880p", 4, 0, true},
  };
  const auto& cat = GetSettingCatalogue();
  // Fatal, because the loop uses one index for both lists and would run past the end of the table
  // if the catalogue were longer.
  ASSERT_EQ(cat.size(), std::size(rows));
  for (size_t i = 0; i < cat.size(); ++i) {
    const Row& r = rows[i];
    const SettingDef& s = cat[i];
    SCOPED_TRACE(r.id);
    EXPECT_EQ(s.id, r.id);
    EXPECT_EQ(s.key, r.key);
    EXPECT_EQ(s.label, r.label);
    EXPECT_EQ(s.page, r.page);
    EXPECT_EQ(s.choices.size(), r.choice_count);
    EXPECT_EQ(s.defaultIndex, r.default_index);
    EXPECT_EQ(s.restartRequired, r.restart);
    // An empty text marks a list that follows a rule; its size was compared above, and its
    // contents are left to the next test.
    if (*r.choices != '\0') {
      std::string joined;
      // The bar goes before each pair but the first: On and Off give "true=On", then
      // "true=On|false=Off". Order therefore counts as much as content.
      for (const SettingChoice& c : s.choices) joined += (joined.empty() ? "" : "|") + c.value + "=" + c.label;
      EXPECT_EQ(joined, r.choices);
    }
  }
  // Ties default positions to values. The audio list starts at -100 and rises by 5, so position 16
  // is -100 + 16 * 5 = -20; a list that shifted would move the default without changing its index.
  EXPECT_EQ(Find("audio_offset").choices[16].value, "-20");
  EXPECT_EQ(Find("input_offset").choices[20].value, "0");
  EXPECT_EQ(Find("camera_speed").choices[10].value, "100");
  EXPECT_EQ(Find("scroll_speed").choices[3].value, "1");
}

TEST(SettingCatalogue, RuleMadeChoiceLists) {
  const SettingDef& audio = Find("audio_offset");
  ASSERT_EQ(audio.choices.size(), 41u);
  EXPECT_EQ(audio.choices.front().value, "-100");
  EXPECT_EQ(audio.choices.front().label, "-100 ms");
  // The middle of 41 entries is position 20, which must be exactly zero: 20 steps of 5 up from
  // -100.
  EXPECT_EQ(audio.choices[20].value, "0");
  EXPECT_EQ(audio.choices.back().value, "100");
  EXPECT_EQ(audio.choices.back().label, "100 ms");
  // Only the values are compared here, so the labels of the input list are not covered by this
  // line.
  EXPECT_EQ(Values(audio), Values(Find("input_offset")));

  EXPECT_EQ(Values(Find("scroll_speed")),
            (std::vector<std::string>{"0.25", "0.5", "0.75", "1", "1.25", "1.5", "1.75", "2", "2.25", "2.5", "2.75", "3",
                                      "3.25", "3.5", "3.75", "4"}));
  EXPECT_EQ(Find("scroll_speed").choices.back().label, "4x");
  EXPECT_EQ(Values(Find("camera_speed")),
            (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
  EXPECT_EQ(Find("camera_speed").choices[3].label, "30");
}

TEST(SettingCatalogue, BuiltOnceAndFillFormMatches) {
  // The list starts with an unrelated entry to show that filling replaces what was there. If it
  // appended, the sizes below would differ by one.
  std::vector<SettingDef> filled{SettingDef{"stale", "", "", {}, 0, "", false}};
  BuildSettingCatalogue(filled);
  std::vector<SettingDef> built = BuildSettingCatalogue();
  ASSERT_EQ(filled.size(), built.size());
  for (size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ(filled[i].key, built[i].key);
    EXPECT_EQ(Values(filled[i]), Values(built[i]));
  }
  const std::vector<SettingDef>* seen[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes only its own slot. The lambda's reference is bound to the array element,
  // not to the loop variable, so it outlives the iteration.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &GetSettingCatalogue(); });
  // Joining first makes the slots safe to read and lets the pointers be compared without a race.
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, &GetSettingCatalogue());
}

TEST(MenuModel, PagesAndPlacement) {
  const auto& pages = BuildMenuModel();
  EXPECT_EQ(&pages, &BuildMenuModel());
  std::vector<std::string> ids;
  for (const MenuPage& p : pages) ids.push_back(p.id);
  // The order matters beyond this line: the checks at the end pick pages by position, with main at
  // 0, video at 4 and calibrate at 5.
  EXPECT_EQ(ids, (std::vector<std::string>{"main", "keyboard", "profiles", "modifiers", "video", "calibrate", "timing"}));

  // Every catalogue setting is an item of exactly one page.
  std::map<std::string, std::vector<std::string>> placed;
  std::set<std::string> linked;
  for (const MenuPage& p : pages) {
    for (const std::string& item : p.items) {
      // rfind with position 0 can match only at the start, so this is a prefix test. The prefix
      // has 5 characters: "page:video" links to "video".
      if (item.rfind("page:", 0) == 0) linked.insert(item.substr(5));
      placed[item].push_back(p.id);
    }
  }
  for (const SettingDef& s : GetSettingCatalogue()) {
    // A setting on no page gets an empty list from operator[] and fails with size 0, and one
    // listed twice on the same page fails too. Being fatal, it also guards the [0] lookups below.
    ASSERT_EQ(placed[s.id].size(), 1u) << s.id;
  }
  // The catalogue gives "main" as the page of both offsets, yet the menu shows them under
  // "timing": the page field alone does not settle where an item appears.
  EXPECT_EQ(placed["audio_offset"][0], "timing");
  EXPECT_EQ(placed["input_offset"][0], "timing");
  EXPECT_EQ(placed["skip_intro"][0], "main");
  EXPECT_EQ(placed["keyboard"][0], "keyboard");
  for (const std::string& id : ids) {
    // The main page is the root, so no item links to it, while every other page must be linked
    // from somewhere. The set hides repeats, so several links to one page still count as 1.
    EXPECT_EQ(linked.count(id), id == "main" ? 0u : 1u) << id;
  }
  EXPECT_TRUE(pages[5].items.empty());
  EXPECT_EQ(pages[0].title, "ZTVX Settings");
  // The same eleven settings that the catalogue puts on the video page, but in the menu's own
  // order.
  EXPECT_EQ(pages[4].items,
            (std::vector<std::string>{"resolution", "window", "aspect", "framerate", "hdr", "antialiasing", "aniso",
                                      "particles", "citylight", "waterglow", "glow"}));
}

}  // namespace
}  // namespace zt::settings
