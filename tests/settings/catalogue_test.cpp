#include "settings/catalogue.h"

#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "settings/menu_model.h"

namespace zt::settings {
namespace {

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
  ASSERT_EQ(cat.size(), 26u);
  std::set<std::string> ids, keys;
  size_t choices = 0;
  std::map<std::string, int> pages;
  for (const SettingDef& s : cat) {
    SCOPED_TRACE(s.id);
    EXPECT_TRUE(ids.insert(s.id).second);
    EXPECT_TRUE(keys.insert(s.key).second);
    EXPECT_LT(s.defaultIndex, s.choices.size());
    std::vector<std::string> all = Values(s);
    std::set<std::string> values(all.begin(), all.end());
    EXPECT_EQ(values.size(), s.choices.size()) << "duplicate value";
    EXPECT_EQ(s.restartRequired, s.id == "framerate" || s.id == "resolution");
    choices += s.choices.size();
    ++pages[s.page];
  }
  EXPECT_EQ(choices, 183u);
  EXPECT_EQ(pages, (std::map<std::string, int>{{"main", 4}, {"video", 11}, {"modifiers", 10}, {"keyboard", 1}}));
  EXPECT_EQ(cat.front().id, "audio_offset");
  EXPECT_EQ(cat.back().id, "resolution");
}

TEST(SettingCatalogue, DefaultsAndStoredTexts) {
  struct Case {
    const char* id;
    const char* key;
    const char* default_value;
    uint64_t default_index;
  };
  for (const Case& c : {Case{"audio_offset", "audio_offset_ms", "-20", 16}, Case{"input_offset", "input_offset_ms", "0", 20},
                        Case{"hit_timing", "hit_timing", "true", 0}, Case{"assist_tick", "assist_tick", "false", 1},
                        Case{"keyboard", "mnk_mode", "true", 1}, Case{"aniso", "anisotropic_override", "3", 2},
                        Case{"layout", "ui_anchor", "edges", 0}, Case{"scroll_speed", "scroll_speed", "1", 3},
                        Case{"camera_speed", "camera_speed", "100", 10}, Case{"waterglow", "water_glow", "2", 3},
                        Case{"framerate", "frame_rate", "display", 5}, Case{"particles", "particle_quality", "1", 4}}) {
    SCOPED_TRACE(c.id);
    const SettingDef& s = Find(c.id);
    EXPECT_EQ(s.key, c.key);
    EXPECT_EQ(s.defaultIndex, c.default_index);
    EXPECT_EQ(s.choices[s.defaultIndex].value, c.default_value);
  }
  EXPECT_EQ(Find("aniso").choices[2].label, "4x");
  EXPECT_EQ(Find("particles").choices[0].label, "0x");
  EXPECT_EQ(Find("glow").choices[0].label, "Off");
  EXPECT_EQ(Find("horizontal_drift").choices[0].value, "true");
  EXPECT_EQ(Find("horizontal_drift").choices[0].label, "Default");
  EXPECT_EQ(Find("no_background").choices[1].label, "Off");
}

TEST(SettingCatalogue, RuleMadeChoiceLists) {
  const SettingDef& audio = Find("audio_offset");
  ASSERT_EQ(audio.choices.size(), 41u);
  EXPECT_EQ(audio.choices.front().value, "-100");
  EXPECT_EQ(audio.choices.front().label, "-100 ms");
  EXPECT_EQ(audio.choices[20].value, "0");
  EXPECT_EQ(audio.choices.back().value, "100");
  EXPECT_EQ(audio.choices.back().label, "100 ms");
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
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &GetSettingCatalogue(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, &GetSettingCatalogue());
}

TEST(MenuModel, PagesAndPlacement) {
  const auto& pages = BuildMenuModel();
  EXPECT_EQ(&pages, &BuildMenuModel());
  std::vector<std::string> ids;
  for (const MenuPage& p : pages) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"main", "keyboard", "profiles", "modifiers", "video", "calibrate", "timing"}));

  // Every catalogue setting is an item of exactly one page.
  std::map<std::string, std::vector<std::string>> placed;
  std::set<std::string> linked;
  for (const MenuPage& p : pages) {
    for (const std::string& item : p.items) {
      if (item.rfind("page:", 0) == 0) linked.insert(item.substr(5));
      placed[item].push_back(p.id);
    }
  }
  for (const SettingDef& s : GetSettingCatalogue()) {
    ASSERT_EQ(placed[s.id].size(), 1u) << s.id;
  }
  EXPECT_EQ(placed["audio_offset"][0], "timing");
  EXPECT_EQ(placed["input_offset"][0], "timing");
  EXPECT_EQ(placed["skip_intro"][0], "main");
  EXPECT_EQ(placed["keyboard"][0], "keyboard");
  for (const std::string& id : ids) {
    EXPECT_EQ(linked.count(id), id == "main" ? 0u : 1u) << id;
  }
  EXPECT_TRUE(pages[5].items.empty());
  EXPECT_EQ(pages[0].title, "ZTVX Settings");
  EXPECT_EQ(pages[4].items,
            (std::vector<std::string>{"resolution", "window", "aspect", "framerate", "hdr", "antialiasing", "aniso",
                                      "particles", "citylight", "waterglow", "glow"}));
}

}  // namespace
}  // namespace zt::settings
