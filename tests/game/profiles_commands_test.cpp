/*
 * Drives the profile menu through its text commands and checks the answers, the text records
 * behind the labels, the profile file and the sign-ins. Choosing a player's profile or controller
 * changes the list in memory, and ztvx.profiles.save then writes the file and applies the choice;
 * a confirmed rename takes effect without saving. Rename and create open a dialog whose callback
 * the tests answer themselves. Profiles are loaded first, and the text records can be read once
 * FirstFrame has run.
 */
#include <fmt/format.h>

#include "game/guest/image_data.h"
#include "game/src/settings.h"
#include "tests/game/profiles_test_fixture.h"

namespace ztr::testing {
namespace {
namespace image = zt::guest::image;

class ProfileCommandsTest : public ProfilesTest {
 protected:
  // Record reads from the game image, so the image memory is committed here, after the base class
  // has set up the environment.
  void SetUp() override {
    ProfilesTest::SetUp();
    env_.CommitImage(0x00320000);
  }
  // Profiles: the default (User), then the named ones with xuids E1, E2, ...
  void Load(std::vector<std::string> names, std::string extra = "") {
    // Load({"one", "two"}) writes "profile = E1 one" and "profile = E2 two". The default is not in
    // the text; loading puts it in front, which makes it choice 1, E1 choice 2 and E2 choice 3.
    // The sign-in at the end also sends the first controller order, so tests that count orders
    // start from one.
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) text += fmt::format("profile = {:X} {}\n", 0xE1 + i, names[i]);
    WriteProfiles(text + extra);
    LoadProfiles();
    ApplyProfileSignIns();
  }
  // The text records become reachable once the game's first frame showed its base.
  void FirstFrame() { ApplyAspect(env_.base()); }
  // The image holds the address of the record table, and a record takes 256 bytes: record 108
  // starts 27648 bytes into the table. A label "STR108" points to that record.
  std::string Record(uint32_t n) {
    return env_.memory().ReadCString(image::Read(image::kTextRecords) + 256 * n, 256);
  }
};

TEST_F(ProfileCommandsTest, ControllerItemsFollowTheShownControllers) {
  Load({"one"});
  FirstFrame();
  EXPECT_EQ(Command("ztvx.profiles.show"), "ok");
  EXPECT_EQ(Command("ztvx.choices", "controller_p1"), "1");  // none shown
  EXPECT_EQ(Command("ztvx.label", "controller_p1", "1"), "ZTVX_NONE");
  // The first two share name and id and must be told apart by number, the third has no id, the
  // fourth has no name, and the fifth is one more than the menu takes. The new list reaches the
  // menu with the next ztvx.profiles.show.
  input_.controllers = {{"Xbox Wireless Controller", "045e"}, {"Xbox Wireless Controller", "045e"},
                        {"Generic USB Controller", ""}, {"", "g"}, {"Fifth", "f"}};
  EXPECT_EQ(Command("ztvx.profiles.show"), "ok");
  EXPECT_EQ(Command("ztvx.choices", "controller_p1"), "4");  // at most four
  // Choice n reads record 99 + n. The names are shortened for the menu: "Xbox Wireless Controller"
  // to "Xbox", "Generic USB Controller" to "Generic USB", while a controller without a name is
  // called "Controller".
  EXPECT_EQ(Record(100), "Xbox");
  EXPECT_EQ(Record(102), "Generic USB");
  EXPECT_EQ(Record(103), "Controller");
  struct Label {
    const char* choice;
    const char* label;
  };
  // A label request outside the list is clamped to its ends: 0 gives the first controller and 9
  // the fourth. Setting is stricter and ignores such a number, as the 5 further down shows.
  for (Label l : {Label{"2", "STR101"}, Label{"3", "STR102"}, Label{"0", "STR100"}, Label{"9", "STR103"}}) {
    EXPECT_EQ(Command("ztvx.label", "controller_p1", l.choice), l.label) << l.choice;
  }
  EXPECT_EQ(Command("ztvx.default", "controller_p1"), "1");
  EXPECT_EQ(Command("ztvx.other", "controller_p1"), "");

  // Choice 1 keeps the empty key (the first connected controller).
  EXPECT_EQ(Command("ztvx.get", "controller_p1"), "1");
  EXPECT_EQ(Command("ztvx.set", "controller_p1", "1"), "ok");
  EXPECT_EQ(CurrentProfiles().player1_controller, "");
  EXPECT_EQ(Command("ztvx.set", "controller_p1", "2"), "ok");
  EXPECT_EQ(CurrentProfiles().player1_controller, "045e#2");  // the second of two alike
  EXPECT_EQ(Command("ztvx.get", "controller_p1"), "2");
  // Unlike the first time, choice 1 now stores a key: the empty key stays just as long as no other
  // controller has been chosen.
  EXPECT_EQ(Command("ztvx.set", "controller_p1", "1"), "ok");
  EXPECT_EQ(CurrentProfiles().player1_controller, "045e#1");
  EXPECT_EQ(Command("ztvx.set", "controller_p1", "5"), "ok");  // out of range: ignored
  EXPECT_EQ(CurrentProfiles().player1_controller, "045e#1");

  // Only saving applies it.
  EXPECT_EQ(input_.orders.size(), 1u);
  EXPECT_EQ(Command("ztvx.profiles.save"), "ok");
  EXPECT_EQ(input_.orders.back(), std::vector<std::string>{"045e#1"});
  EXPECT_NE(ReadProfiles().find("player1_controller = 045e#1"), std::string::npos);
}

TEST_F(ProfileCommandsTest, ProfileChoicesLabelsAndTexts) {
  Load({"one", "two"});
  EXPECT_EQ(Command("ztvx.profiles.show"), "ok");  // before the first frame: no texts, no fault
  FirstFrame();
  EXPECT_EQ(Command("ztvx.profiles.show"), "ok");
  EXPECT_EQ(Record(108), "User");
  EXPECT_EQ(Record(110), "two");
  // The slot after the last profile is emptied.
  EXPECT_EQ(Record(111), "");
  EXPECT_EQ(Record(116), " ");
  struct Case {
    const char* command;
    const char* item;
    const char* value;
    const char* answer;
  };
  // Player 1's choice n reads record 107 + n. Player 2's list begins with "none", so choice n
  // reads record 106 + n and the list is one longer: 4 choices for three profiles. Labels reach
  // over the eight profile slots, used or not, so Player 1's choice 8 has a label and 9 has none.
  const Case cases[] = {
      {"ztvx.choices", "profile_p1", "", "3"},        {"ztvx.choices", "profile_p2", "", "4"},
      {"ztvx.get", "profile_p1", "", "1"},            {"ztvx.get", "profile_p2", "", "1"},
      {"ztvx.default", "profile_p2", "", "1"},        {"ztvx.label", "profile_p1", "1", "STR108"},
      {"ztvx.label", "profile_p1", "8", "STR115"},    {"ztvx.label", "profile_p1", "9", ""},
      {"ztvx.label", "profile_p2", "1", "ZTVX_NONE"}, {"ztvx.label", "profile_p2", "2", "STR108"},
      {"ztvx.label", "profile_p2", "9", "STR115"},    {"ztvx.label", "profile_p2", "10", ""},
      {"ztvx.label", "action:rename_p1", "", "STR116"}, {"ztvx.label", "action:new_profile", "", "ZTVX_CREATE"},
      {"ztvx.choices", "action:rename_p1", "", "4"},  {"ztvx.unknown", "profile_p1", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Command(c.command, c.item, c.value), c.answer) << c.command << " " << c.item << " " << c.value;
  }
  // Through the settings command router as the interface sends them.
  EXPECT_EQ(SettingsCommand("ztvx.label", "profile_p1", "2"), "STR109");
  // The "action:" prefix is enough, whatever follows it.
  EXPECT_TRUE(IsProfileItem("action:anything"));
  EXPECT_FALSE(IsProfileItem("aspect"));
}

TEST_F(ProfileCommandsTest, ChoosingPlayersAndSavingAnnouncesTheChange) {
  Load({"one", "two"});
  // Reading the notifications also empties them, so the comparisons below see just what happened
  // since.
  Notifications();
  // Two players cannot share a profile. For Player 2, choice 2 is the default, which Player 1
  // holds, and 3 is E1; for Player 1, choice 2 is E1, taken by then. The answer is "ok" even when
  // the choice is refused.
  EXPECT_EQ(Command("ztvx.set", "profile_p2", "2"), "ok");  // Player 1's own profile: nothing
  EXPECT_EQ(CurrentProfiles().player2, 0u);
  EXPECT_EQ(Command("ztvx.set", "profile_p2", "3"), "ok");
  EXPECT_EQ(Command("ztvx.get", "profile_p2"), "3");
  EXPECT_EQ(Command("ztvx.set", "profile_p1", "2"), "ok");  // Player 2's profile: nothing
  EXPECT_EQ(CurrentProfiles().player1, kDefault);
  EXPECT_EQ(Command("ztvx.set", "profile_p1", "0"), "ok");
  EXPECT_EQ(CurrentProfiles().player1, kDefault);
  EXPECT_EQ(env_.kernel().signed_in_mask(), 1u);  // not yet saved
  EXPECT_EQ(Command("ztvx.profiles.save"), "ok");
  EXPECT_EQ(env_.kernel().user(1).xuid, 0xE1u);
  // The second number equals the mask of signed-in users: 3 with both players, 1 after Player 2
  // has left.
  EXPECT_EQ(Notifications(), (std::vector<std::pair<uint32_t, uint32_t>>{{10, 3}}));

  EXPECT_EQ(Command("ztvx.set", "profile_p2", "1"), "ok");
  // Choice 3 is xuid E2. The save below has to swap Player 1's profile and sign Player 2 out in
  // one go.
  EXPECT_EQ(Command("ztvx.set", "profile_p1", "3"), "ok");
  EXPECT_EQ(Command("ztvx.profiles.save"), "ok");
  EXPECT_EQ(env_.kernel().user(0).xuid, 0xE2u);
  EXPECT_EQ(env_.kernel().signed_in_mask(), 1u);
  EXPECT_EQ(Notifications(), (std::vector<std::pair<uint32_t, uint32_t>>{{10, 1}}));
  EXPECT_NE(ReadProfiles().find(zt::testing::WithLineEnds("player1 = 00000000000000E2\nplayer2 = none\n")), std::string::npos);
}

TEST_F(ProfileCommandsTest, RenamingThroughTheDialog) {
  Load({"one"});
  FirstFrame();
  Notifications();
  EXPECT_EQ(Command("ztvx.action", "rename_p2"), "ok");  // no Player 2: no dialog
  EXPECT_TRUE(dialogs_.empty());

  EXPECT_EQ(Command("ztvx.action", "rename_p1"), "ok");
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].title, "Rename profile");
  EXPECT_EQ(dialogs_[0].description, "New gamertag (up to 15 characters).");
  EXPECT_EQ(dialogs_[0].default_text, "User");
  EXPECT_EQ(dialogs_[0].max_length, 15u);
  Answer(true, "    ");  // spaces only: nothing changes
  EXPECT_EQ(ProfileGamertag(kDefault), "User");
  Command("ztvx.action", "rename_p1");
  // The text that comes with a cancelled dialog must not become the name.
  Answer(false, "Cancelled");
  EXPECT_EQ(ProfileGamertag(kDefault), "User");

  rex::LogCapture capture;
  Command("ztvx.action", "rename_p1");
  // Trimmed and with the tab made a space, this is "Nova Star of the north"; the cut at 15
  // characters falls after "th". No save follows, yet the kernel, the text record and the file
  // must all carry the new name.
  Answer(true, "  Nova\tStar of the north  ");
  EXPECT_EQ(ProfileGamertag(kDefault), "Nova Star of th");
  EXPECT_TRUE(capture.Contains("[profiles] renamed User to Nova Star of th"));
  EXPECT_EQ(env_.kernel().user(0).gamertag, "Nova Star of th");
  EXPECT_EQ(Notifications(), (std::vector<std::pair<uint32_t, uint32_t>>{{14, 1}}));
  EXPECT_EQ(Record(108), "Nova Star of th");
  EXPECT_NE(ReadProfiles().find("Nova Star of th"), std::string::npos);
}

TEST_F(ProfileCommandsTest, CreatingProfilesUpToEight) {
  Load({"one"});
  EXPECT_EQ(Command("ztvx.profiles.changed"), "0");
  EXPECT_EQ(Command("ztvx.action", "new_profile"), "ok");
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].title, "New profile");
  EXPECT_EQ(dialogs_[0].description, "Gamertag for the new profile (up to 15 characters).");
  EXPECT_EQ(dialogs_[0].default_text, "");
  Answer(true, "Fresh");
  ProfilesSnapshot s = CurrentProfiles();
  ASSERT_EQ(s.profiles.size(), 3u);
  EXPECT_EQ(s.profiles[2].gamertag, "Fresh");
  // The mask covers the upper 24 bits, which must be E00000; the lower 40 bits may differ from one
  // new profile to the next and are not compared.
  EXPECT_EQ(s.profiles[2].xuid & 0xFFFFFF0000000000ull, 0xE000000000000000ull);
  EXPECT_EQ(s.player1, kDefault);  // the new profile plays for no one yet
  // Asking clears the mark, so the interface hears of a change once.
  EXPECT_EQ(Command("ztvx.profiles.changed"), "1");
  EXPECT_EQ(Command("ztvx.profiles.changed"), "0");

  // Three profiles and five more fill the list to eight.
  for (int i = 0; i < 5; ++i) {
    Command("ztvx.action", "new_profile");
    Answer(true, "more" + std::to_string(i));
  }
  EXPECT_EQ(CurrentProfiles().profiles.size(), 8u);
  // The earlier dialogs are dropped so that an empty list afterwards means that none was opened.
  dialogs_.clear();
  rex::LogCapture capture;
  EXPECT_EQ(Command("ztvx.action", "new_profile"), "ok");
  EXPECT_TRUE(dialogs_.empty());
  EXPECT_TRUE(capture.Contains("[profiles] already 8 profiles, the most there can be"));
}

TEST_F(ProfileCommandsTest, AListFullByTheTimeOfConfirmingAddsNothing) {
  Load({"a", "b", "c", "d", "e", "f"});  // seven with the default
  // Both dialogs open while there are seven profiles, so the check at opening lets them through.
  // The first callback is set aside because the second dialog takes its place. Once "eighth" has
  // filled the list, the older dialog's answer must be turned away by a second check at
  // confirming.
  Command("ztvx.action", "new_profile");
  auto first = std::move(callback_);
  callback_ = nullptr;
  Command("ztvx.action", "new_profile");
  Answer(true, "eighth");
  callback_ = std::move(first);
  Answer(true, "ninth");
  EXPECT_EQ(CurrentProfiles().profiles.size(), 8u);
  EXPECT_EQ(CurrentProfiles().profiles.back().gamertag, "eighth");
}

}  // namespace
}  // namespace ztr::testing
