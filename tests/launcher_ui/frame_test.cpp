// The interface drawn without a window: a library context with a display
// size and a built font atlas, the probe recording what each frame drew, and
// mouse clicks injected between frames.
#include "launcher/ui/draw.h"
#include "launcher/ui/widgets.h"
#include "tests/launcher_ui/launcher_ui_fixture.h"

namespace zt::launcher::test {
namespace {

// Draws whole launcher frames with Dear ImGui but no window, then checks what they showed and what
// clicks did. The constructor prepares the ImGui context and starts the app; Frame() draws once
// with the stored mouse state while the probe records items and text; Click() looks an item up in
// that record and plays a press on it over several frames. Tests change `app` or the files on
// disk, draw, and read the probe, the app or the fake window. Each Frame() clears the probe first,
// so expectations see the latest frame only.
class FrameTest : public LauncherUiTest {
 protected:
  FrameTest() {
    // Has to come first, because ImGui::GetIO needs a current context.
    SetUpInterfaceLibrary(app, 1.0f, {}, {});  // the library's own font
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(980, 1400);  // tall enough that nothing scrolls
    io.KeyMap[ImGuiKey_Space] = ' ';      // keyboard navigation needs it, as a back-end maps it
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Called for its side effect of building the font atlas, without which NewFrame asserts; the
    // pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    SetUiProbe(&probe);
    Start();
  }
  ~FrameTest() override {
    // The probe is a member of this fixture, so the interface must let go of its address before
    // the member is destroyed.
    SetUiProbe(nullptr);
    ImGui::DestroyContext();
  }

  void Frame() {
    probe.Clear();
    ImGuiIO& io = ImGui::GetIO();
    // ImGui wants a positive time step; a fixed one keeps the frames independent of the machine's
    // speed.
    io.DeltaTime = 1.0f / 60.0f;
    // NewFrame turns these values into hover and click state, so they must be set before it.
    io.MousePos = mouse_;
    io.MouseDown[0] = down_;
    ImGui::NewFrame();
    ImGui::PushFont(app.regularFont);
    DrawFrame(app);
    ImGui::PopFont();
    ImGui::Render();
  }

  // Moves onto the item, presses and releases, a frame each.
  void Click(const std::string& name) {
    Frame();  // a window's first frame lays it out hidden
    Frame();
    const ProbedItem* item = probe.Find(name);
    // A failed ASSERT returns from Click only; the test that called it goes on.
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(item->enabled) << name;
    ASSERT_EQ(item->offView, 0.0f) << name;
    // Aims at the item's middle, and reads it before the next Frame() clears the probe: an item
    // from x 100 to 200 is clicked at 150.
    mouse_ = ImVec2(0.5f * (item->min.x + item->max.x), 0.5f * (item->min.y + item->max.y));
    // The mouse rests on the item for a frame before the button goes down, so the item is already
    // hovered when the press arrives.
    Frame();
    down_ = true;
    Frame();
    down_ = false;
    Frame();
    Frame();  // draws what the click changed
  }

  // False for a disabled item and also for one that was not drawn; tests that must tell these
  // apart use probe.Find.
  bool Enabled(const std::string& name) {
    const ProbedItem* item = probe.Find(name);
    return item && item->enabled;
  }

  UiProbe probe;
  // ImGui's position for no mouse, so nothing is hovered until the first Click.
  ImVec2 mouse_{-FLT_MAX, -FLT_MAX};
  bool down_ = false;
};

DlcEntry Pack(const std::string& name, bool is_dlc = true) {
  DlcEntry e;
  e.path = "/packs/" + name;
  e.file_name = name;
  e.display_name = name;
  e.file_size = 2048;
  e.is_dlc = is_dlc;
  if (!is_dlc) e.status = "Not a DLC package: could not open " + name + ".";
  return e;
}

GameCheckResult Check(bool installable) {
  GameCheckResult r;
  r.installable = installable;
  r.title = installable ? "Zantorra (1 KB), with warnings" : "Can't be installed";
  if (!installable) r.problems.push_back("3 of the game's files are missing");
  return r;
}

TEST_F(FrameTest, TheReadyLineAndWhatInstallAndPlayAllow) {
  struct Case {
    const char* name;
    bool installed;
    std::optional<GameCheckResult> check;
    std::vector<DlcEntry> candidates;
    const char* line;  // expected text, or null for none of the lines
    bool install;
  } cases[] = {
      {"nothing yet", false, std::nullopt, {}, "Choose your game files to continue.", false},
      {"a pack without a game", false, std::nullopt, {Pack("a.pkg")}, "Choose your game files to continue.", false},
      {"a pack for the installed game", true, std::nullopt, {Pack("a.pkg")}, "Ready to install 1 DLC pack.", true},
      {"the game and two packs", true, Check(true), {Pack("a.pkg"), Pack("b.pkg")},
       "Ready to install the game and 2 DLC packs.", true},
      {"the game alone", false, Check(true), {}, "Ready to install the game.", true},
      {"a copy that cannot be installed", false, Check(false), {},
       "Fix the problem above, or choose another copy.", false},
      {"only files that are no packs", true, std::nullopt, {Pack("x.txt", false)}, nullptr, false},
  };
  // The rows share one app and one folder, so each sets up or removes the installed game itself
  // instead of relying on the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.installed) {
      InstallGame();
    } else {
      fs::remove_all(launcher() / "Game Files");
    }
    Refresh();
    app.checkResult = c.check;
    app.dlcCandidates = c.candidates;
    Frame();
    if (c.line) {
      EXPECT_TRUE(probe.Shows(c.line));
    }
    // Beginnings of the possible lines; those found in the expected text are skipped, the rest
    // must be absent. For "Ready to install 1 DLC pack." only "Ready to install 1" is skipped; a
    // null line skips none.
    for (const char* other : {"Ready to install the", "Ready to install 1", "Ready to install 2", "Fix the problem above",
                              "Choose your game files"}) {
      if (!c.line || std::string(c.line).find(other) == std::string::npos) {
        EXPECT_FALSE(probe.Shows(other)) << other;
      }
    }
    EXPECT_EQ(Enabled("Install"), c.install);
    // Needs both an installed game and an installable copy, which only the row with the game and
    // two packs has.
    EXPECT_EQ(probe.Shows("The game files already in the folder will be replaced."), c.installed && c.check &&
                                                                                           c.check->installable);
    EXPECT_EQ(Enabled("Play"), c.installed);
    EXPECT_EQ(probe.Find("Open the game folder") != nullptr, c.installed);
    EXPECT_EQ(probe.Shows("Install the game first (Setup tab)."), !c.installed);
    // A file that is no pack is still listed under its name, though it does not enable Install.
    EXPECT_TRUE(probe.Shows(c.candidates.empty() ? "No DLC added" : c.candidates[0].display_name));
  }
}

TEST_F(FrameTest, BeforeInstallingAnUntestedCopyTheLauncherSaysWhatItCopies) {
  const std::string line = "This copy cannot be checked file by file, so Install copies everything in its folder ";
  struct Case {
    const char* name;
    int32_t kind;
    bool tested;
    bool shown;
  } cases[] = {
      {"an untested program file", kSourceProgram, false, true},
      {"a tested program file", kSourceProgram, true, false},
      {"a package", kSourcePackage, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameCheckResult r = Check(true);
    r.source_kind = c.kind;
    r.tested = c.tested;
    r.source_folder = "/games/Zantorra";
    // 80958914 / 1048576 is about 77.21, shown as 77.2 MB.
    r.total_bytes = 80958914;
    app.checkResult = r;
    Frame();
    EXPECT_TRUE(probe.Shows("Ready to install the game."));
    EXPECT_EQ(probe.Shows(line + "/games/Zantorra: 77.2 MB."), c.shown);
    // The beginning alone is checked too, so a hidden line cannot slip through with another folder
    // or size.
    EXPECT_EQ(probe.Shows(line), c.shown);
  }
}

TEST_F(FrameTest, WhileATaskRunsOnlyCancelTalksToIt) {
  InstallGame();
  Refresh();
  app.dlcCandidates = {Pack("a.pkg")};
  // No worker is started, so the frames stay in the busy state until the test clears the flag.
  app.busy.exchange(true);  // as the task runner sets it
  Frame();
  EXPECT_FALSE(Enabled("Browse for the game..."));
  EXPECT_FALSE(Enabled("Add DLC..."));
  EXPECT_FALSE(Enabled("Don't add:a.pkg"));
  EXPECT_FALSE(Enabled("Play"));
  // Install is not drawn at all during a task, while the buttons above may be there but disabled.
  EXPECT_EQ(probe.Find("Install"), nullptr);
  EXPECT_TRUE(probe.Shows("Working..."));
  EXPECT_TRUE(probe.Shows("Please wait..."));
  Click("Cancel");
  EXPECT_TRUE(app.progress.cancel.load());

  SetProgressStep(app.progress, "Checking the game files");
  app.progress.total.exchange(2048);
  app.progress.done.exchange(1024);
  Frame();
  // The three dots are added when drawing; the step was set without them.
  EXPECT_TRUE(probe.Shows("Checking the game files..."));
  EXPECT_TRUE(probe.Shows("1 KB of 2 KB"));
  app.busy.exchange(false);
}

TEST_F(FrameTest, CheckVerdictsAndTheStatusLine) {
  GameCheckResult r = Check(true);
  r.source_path = "/games/copy/default.xex";
  r.warnings = {"The program is usually called default.xex; this one is game.xex. It is installed as default.xex."};
  app.checkResult = r;
  app.statusText = "Could not remove the pack: could not remove x.pkg.";
  Frame();
  EXPECT_TRUE(probe.Find("Choose a different copy...") != nullptr);
  EXPECT_TRUE(probe.Shows("OK"));
  EXPECT_TRUE(probe.Shows(r.title));
  EXPECT_TRUE(probe.Shows("/games/copy/default.xex"));
  EXPECT_TRUE(probe.Shows("this one is game.xex"));
  EXPECT_TRUE(probe.Shows(app.statusText));
}

TEST_F(FrameTest, DontAddDropsACandidateAndRemoveDeletesAnInstalledPack) {
  InstallGame();
  // Written before Refresh(), whose listing reads the packs from disk.
  const fs::path installed = WriteDlc(launcher() / "DLC" / "installed_pack_with_a_long_name.pkg");
  Refresh();
  app.dlcCandidates = {Pack("a.pkg"), Pack("b.pkg")};
  Frame();
  // "installe", three dots and ".pkg" make the four dots in a row.
  EXPECT_TRUE(probe.Shows("installe....pkg, "));  // short form of a long file name
  // Row buttons carry the file name after the colon, which tells the two candidates apart.
  Click("Don't add:a.pkg");
  ASSERT_EQ(app.dlcCandidates.size(), 1u);
  EXPECT_EQ(app.dlcCandidates[0].file_name, "b.pkg");

  Click("Remove:installed_pack_with_a_long_name.pkg");
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_TRUE(app.installedDlc.empty());
  EXPECT_TRUE(app.statusText.empty());
}

TEST_F(FrameTest, TheFileDialogsAndTheGameFolder) {
  // Set before the click, because the fake window hands over its answer inside OpenFileDialog.
  window.answer = {WriteGameCopy(dir / "copy")};
  Click("Browse for the game...");
  ASSERT_EQ(window.requests.size(), 1u);
  EXPECT_EQ(window.requests[0].title, "Choose your copy of Zantorra");
  EXPECT_FALSE(window.requests[0].several);
  ASSERT_EQ(window.requests[0].types.size(), 2u);
  EXPECT_EQ(window.requests[0].types[1].pattern, "*.xex");
  // The chosen copy is checked by a task; its result reaches app.checkResult only when Finish()
  // takes it.
  Finish();
  EXPECT_TRUE(app.checkResult.has_value());

  window.answer = {};
  Click("Add DLC...");
  EXPECT_EQ(window.requests.back().title, "Choose your Zantorra DLC packages");
  EXPECT_TRUE(window.requests.back().several);
  EXPECT_FALSE(app.busy.load());  // cancelled: no task

  // The folder button is drawn only for an installed game, so the game has to be there before the
  // click.
  InstallGame();
  Refresh();
  Click("Open the game folder");
  EXPECT_EQ(window.opened, std::vector<fs::path>{launcher()});
}

TEST_F(FrameTest, ChoosingASettingInTheTabSavesIt) {
  Click("Game Settings");
  EXPECT_TRUE(probe.Shows("aspect_ratio = Match Window  (default)"));
  // The order of clicks matters: the tab shows the combo, and opening the combo shows the choices
  // as items that can be found.
  Click("combo:aspect_ratio");
  Click("aspect_ratio=21:9");
  // Counted from 0: Match Window, 16:9, 21:9.
  EXPECT_EQ(app.choiceIndex.at("aspect_ratio"), 2);
  EXPECT_TRUE(probe.Shows("aspect_ratio = 21:9"));
  EXPECT_TRUE(probe.Shows("Saved. The game uses these the next time it starts."));
  EXPECT_NE(testing::ReadFile(settingsFile()).find("aspect_ratio = 21:9"), std::string::npos);
}

}  // namespace
}  // namespace zt::launcher::test
