/*
 * Gives profile files to LoadProfiles and compares the resulting snapshot, the file on disk and
 * what ApplyProfileSignIns passes to the kernel and input system. Loading settles the list and
 * both players in memory; signing in is a separate step after it, which may be repeated and may
 * come before the runtime exists. The last tests cover the cleaning of names and a save that
 * fails.
 */
#include <fmt/format.h>

#include "tests/game/profiles_test_fixture.h"

namespace ztr::testing {
namespace {

// Writes a line as the program saves it, the xuid padded to 16 hex digits: Profile(0xE1, "one")
// gives "profile = 00000000000000E1 one". That makes it fit for input and for the expected file
// alike.
std::string Profile(uint64_t xuid, std::string_view tag) { return fmt::format("profile = {:016X} {}\n", xuid, tag); }

TEST_F(ProfilesTest, NoFileGivesTheDefaultProfileAndWritesIt) {
  rex::LogCapture capture;
  LoadProfiles();
  ProfilesSnapshot s = CurrentProfiles();
  EXPECT_EQ(s.profiles, (std::vector<ProfileRecord>{{kDefault, "User"}}));
  EXPECT_EQ(s.player1, kDefault);
  // In memory 0 stands for no Player 2 and an empty key for the first controller; the file spells
  // them "none" and "first".
  EXPECT_EQ(s.player2, 0u);
  EXPECT_EQ(s.player1_controller, "");
  EXPECT_EQ(ReadProfiles(), zt::testing::WithLineEnds(std::string(zt::settings::kProfilesHeader) + "\n" +
                                                      Profile(kDefault, "User") +
                                                      fmt::format("player1 = {:016X}\n", kDefault) +
                                                      "player2 = none\n" + "player1_controller = first\n"));
  EXPECT_TRUE(capture.Contains("[profiles] 1 profile(s); Player 1 User, Player 2 none"));
  // Saving goes through a .tmp file beside the real one, which must be gone after a good write.
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(ProfilesTest, LinesAreReadAsTheGameProgramReadsThem) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<ProfileRecord> profiles;
    uint64_t player1;
    uint64_t player2;
  };
  // The default heads each expected list though no case's file names it. In the second case the
  // name \x01\x02 turns into spaces, is trimmed to nothing and drops its line, while "play er1"
  // still sets Player 1. In the last, the small "e2" is read as E2.
  const Case cases[] = {
      {"names are cleaned: spaces trimmed, a tab becomes a space, 20 characters cut to 15, high bytes kept",
       "profile = E000000000000001  abc  \n"
       "profile = E000000000000002 a\tb\n"
       "profile = E000000000000003 abcdefghijklmnopqrst\n"
       "profile = E000000000000004 \xE9t\xE9\n",
       {{kDefault, "User"}, {0xE000000000000001, "abc"}, {0xE000000000000002, "a b"},
        {0xE000000000000003, "abcdefghijklmno"}, {0xE000000000000004, "\xE9t\xE9"}},
       kDefault, 0},
      {"dropped lines: duplicate xuid, xuid 0, empty name, no space; keys lose every space",
       "profile = E000000000000001 first\n"
       "profile = E000000000000001 again\n"
       "profile = 0 zero\n"
       "profile = E000000000000009 \x01\x02\n"
       "profile = E00000000000000A\n"
       "play er1 = E000000000000001\n"
       "# player2 = E000000000000001\n",
       {{kDefault, "User"}, {0xE000000000000001, "first"}}, 0xE000000000000001, 0},
      {"a player 2 naming player 1 is none", Profile(0xE1, "one") + "player1 = E1\nplayer2 = E1\n",
       {{kDefault, "User"}, {0xE1, "one"}}, 0xE1, 0},
      {"an unknown player 1 becomes the first profile, an unknown player 2 none",
       Profile(0xE1, "one") + "player1 = 99\nplayer2 = 98\n", {{kDefault, "User"}, {0xE1, "one"}}, kDefault, 0},
      {"a comment needs # first; a later line wins",
       Profile(0xE1, "one") + Profile(0xE2, "two") + " # player2 = E1\nplayer2 = E1\nplayer2 = e2\nplayer1 = E1\n",
       {{kDefault, "User"}, {0xE1, "one"}, {0xE2, "two"}}, 0xE1, 0xE2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteProfiles(c.file);
    // A load replaces the whole list: the five profiles of the first case must be gone in the
    // second.
    LoadProfiles();
    ProfilesSnapshot s = CurrentProfiles();
    EXPECT_EQ(s.profiles, c.profiles);
    EXPECT_EQ(s.player1, c.player1);
    EXPECT_EQ(s.player2, c.player2);
  }
}

TEST_F(ProfilesTest, TheDefaultProfileComesInFrontOnlyWhenThereIsRoom) {
  // Seven profiles and the default make eight, the most the list holds. With eight in the file the
  // default is left out, and E01 comes first. The file names no Player 1, so the first profile
  // plays in both rounds.
  for (int count : {7, 8}) {
    SCOPED_TRACE(count);
    std::string text = "player1_controller = pad#1\n";
    for (int i = 1; i <= count; ++i) text += Profile(0xE00 + uint64_t(i), "p" + std::to_string(i));
    WriteProfiles(text);
    LoadProfiles();
    ProfilesSnapshot s = CurrentProfiles();
    ASSERT_EQ(s.profiles.size(), 8u);
    EXPECT_EQ(s.profiles.front().xuid, count == 7 ? kDefault : 0xE01u);
    EXPECT_EQ(s.player1, s.profiles.front().xuid);
    EXPECT_EQ(s.player1_controller, "pad#1");
  }
}

TEST_F(ProfilesTest, SignInsAndControllerReachTheRuntime) {
  // "first" is read as the empty key, so the one order recorded below is an empty list.
  WriteProfiles(Profile(0xE1, "one") + "player2 = E1\nplayer1_controller = first\n");
  LoadProfiles();
  ApplyProfileSignIns();
  EXPECT_EQ(env_.kernel().user(0).xuid, kDefault);
  EXPECT_EQ(env_.kernel().user(0).gamertag, "User");
  EXPECT_EQ(env_.kernel().user(1).xuid, 0xE1u);
  // Player 1 is bit 0 and Player 2 bit 1: 1 + 2 = 3.
  EXPECT_EQ(env_.kernel().signed_in_mask(), 3u);
  EXPECT_EQ(input_.orders, std::vector<std::vector<std::string>>{{}});  // the first application, even when empty
  EXPECT_TRUE(Notifications().empty());  // not announced at start
  ApplyProfileSignIns();
  EXPECT_EQ(input_.orders.size(), 1u);  // nothing changed: nothing applied again
  EXPECT_EQ(ProfileGamertag(0xE1), "one");
  EXPECT_EQ(ProfileGamertag(0xE5), "");
}

TEST_F(ProfilesTest, WithoutAKernelStateOrInputNothingIsSignedIn) {
  rex::input::set_input_system(nullptr);
  rex::system::set_kernel_state(nullptr);
  LoadProfiles();
  // With neither system there, the call must not count the state as applied; otherwise the later
  // call would find nothing changed and skip both.
  ApplyProfileSignIns();
  rex::system::set_kernel_state(&env_.kernel());
  EXPECT_EQ(env_.kernel().signed_in_mask(), 0u);
  rex::input::set_input_system(&input_);
  ApplyProfileSignIns();  // both there now: both applied
  EXPECT_EQ(env_.kernel().signed_in_mask(), 1u);
  EXPECT_EQ(input_.orders.size(), 1u);
}

TEST_F(ProfilesTest, CleaningKeepsHighBytesAndTurnsControlsIntoSpaces) {
  struct Case {
    std::string in, out;
  };
  // The first literal is split because a hex escape swallows the hex digits after it: "\x01b"
  // would be one character. The fourth case shows the order of the steps: the ends are trimmed
  // before the cut to 15, so a space that the cut leaves at the end stays. 0x7F is not treated as
  // a control character.
  for (const Case& c : {Case{"  a\x01" "b  ", "a b"}, Case{"\t\n", ""}, Case{"0123456789abcdefgh", "0123456789abcde"},
                        Case{"0123456789abcd  x", "0123456789abcd "}, Case{"\x7F\xFF", "\x7F\xFF"}}) {
    EXPECT_EQ(CleanGamertag(c.in), c.out) << c.in;
  }
}

TEST_F(ProfilesTest, AFailedWriteLeavesTheOldFile) {
  WriteProfiles(Profile(0xE1, "one"));
  LoadProfiles();
  const std::string good = ReadProfiles();
  const std::filesystem::path tmp = file().string() + ".tmp";
  std::error_code why;
  // Where /dev/full exists, a link at the .tmp path lets the file open and makes the write fail
  // for lack of space. Elsewhere a folder in that place keeps it from being opened. The expected
  // reason differs with the way it fails, and the log line below must carry it.
  if (std::filesystem::exists("/dev/full")) {
    std::filesystem::create_symlink("/dev/full", tmp);
    why = std::make_error_code(std::errc::no_space_on_device);
  } else {
    std::filesystem::create_directory(tmp);
#ifdef _WIN32
    // The Windows C library refuses to open a folder as a file so.
    why = std::make_error_code(std::errc::permission_denied);
#else
    why = std::make_error_code(std::errc::is_a_directory);
#endif
  }
  rex::LogCapture capture;
  // Choice 2 is E1, behind the default, so a written file would differ from the old one.
  EXPECT_EQ(Command("ztvx.set", "profile_p1", "2"), "ok");
  // The command answers "ok" even though the write fails; the failure shows in the log.
  EXPECT_EQ(Command("ztvx.profiles.save"), "ok");
  EXPECT_EQ(ReadProfiles(), good);
  EXPECT_TRUE(capture.Contains("[profiles] failed to save " + zt::settings::PathToUtf8(file()) + ": " + why.message()));
}

}  // namespace
}  // namespace ztr::testing
