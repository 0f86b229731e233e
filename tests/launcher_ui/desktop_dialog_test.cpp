// The desktop's file dialog programs: their argument lists and reading
// their answer, with a stand-in program in their place.
#include <sys/stat.h>

#include "launcher/ui/desktop_dialog.h"
#include "launcher/ui/draw.h"
#include "launcher/ui/file_picker.h"
#include "tests/launcher_ui/launcher_ui_fixture.h"

namespace zt::launcher::test {
namespace {

// Tests the file dialog side of the launcher without opening a real dialog: the command line built
// for zenity or kdialog, the paths read back from what such a program prints, and the pattern and
// file name helpers. The argument tests and the runs share the two requests here, one for a single
// file with two filters, one for several files with one filter. The runs start a shell script
// written into the test's folder, so each case decides the output and the exit code.
const FileDialogRequest kGameRequest{
    false, {{"default.xex or the game's package (all files)", "*.*"}, {"default.xex", "*.xex"}},
    "Choose your copy of Zantorra"};
const FileDialogRequest kDlcRequest{true, {{"DLC packages (all files)", "*.*"}}, "Choose your Zantorra DLC packages"};

TEST(DesktopDialog, ArgumentLists) {
  EXPECT_EQ(DesktopDialogArguments("/usr/bin/zenity", kGameRequest, "/home/me"),
            (std::vector<std::string>{"--file-selection", "--title=Choose your copy of Zantorra",
                                      "--filename=/home/me/",
                                      "--file-filter=default.xex or the game's package (all files) | *.*",
                                      "--file-filter=default.xex | *.xex"}));
  EXPECT_EQ(DesktopDialogArguments("/usr/bin/zenity", kDlcRequest, "/home/me/"),
            (std::vector<std::string>{"--file-selection", "--title=Choose your Zantorra DLC packages", "--multiple",
                                      "--separator=\n", "--filename=/home/me/",
                                      "--file-filter=DLC packages (all files) | *.*"}));
  // The same request in kdialog's form: folder and filter are bare arguments, and the pattern
  // stands before its label, the reverse of zenity's order.
  EXPECT_EQ(DesktopDialogArguments("/usr/bin/kdialog", kDlcRequest, "/home/me"),
            (std::vector<std::string>{"--title", "Choose your Zantorra DLC packages", "--getopenfilename",
                                      "--multiple", "--separate-output", "/home/me/",
                                      "*.*|DLC packages (all files)"}));
}

class DesktopDialogRun : public LauncherUiTest {
 protected:
  // A stand-in dialog that prints `output` and ends with `code`.
  fs::path StandIn(const std::string& output, int code) {
    const fs::path program = dir / "zenity";
    // `output` becomes the format of the shell's printf inside single quotes, so callers pass
    // "\\n" for a line end, and a quote or percent sign in it would change the script.
    testing::WriteFile(program, "#!/bin/sh\nprintf '" + output + "'\nexit " + std::to_string(code) + "\n");
    EXPECT_EQ(chmod(program.string().c_str(), 0755), 0);
    return program;
  }
};

TEST_F(DesktopDialogRun, TheAnswerIsReadFromTheOutput) {
  EXPECT_EQ(RunDesktopDialog(StandIn("/a/one file.pkg\\n/b/two.pkg\\n", 0), kDlcRequest, dir.path()),
            (std::vector<fs::path>{"/a/one file.pkg", "/b/two.pkg"}));
  EXPECT_EQ(RunDesktopDialog(StandIn("/a/default.xex\\n", 0), kGameRequest, dir.path()),
            std::vector<fs::path>{"/a/default.xex"});
  EXPECT_EQ(RunDesktopDialog(StandIn("", 1), kGameRequest, dir.path()), std::vector<fs::path>{});  // cancelled
  // A program that cannot be started gives nullopt, distinct from the empty list of a cancelled
  // dialog.
  EXPECT_EQ(RunDesktopDialog(dir / "no-such-dialog", kGameRequest, dir.path()), std::nullopt);
}

TEST(FilePicker, PatternsMatchWithoutRegardToCase) {
  EXPECT_TRUE(FilePicker::Matches("anything", "*.*"));
  EXPECT_TRUE(FilePicker::Matches("DEFAULT.XEX", "*.xex"));
  EXPECT_FALSE(FilePicker::Matches("default.xex.bak", "*.xex"));
  EXPECT_FALSE(FilePicker::Matches("xex", "*.xex"));
  EXPECT_TRUE(FilePicker::Matches("Default.xex", "default.xex"));
}

TEST(ShortFileName, LongNamesKeepTheirStartAndEnd) {
  EXPECT_EQ(ShortFileName("exactly_twenty_bytes"), "exactly_twenty_bytes");
  // 25 characters become 15: the first 8, three dots and the last 4. The 20 bytes above stay
  // whole.
  EXPECT_EQ(ShortFileName("twenty_five_characters_x1"), "twenty_f...s_x1");
}

}  // namespace
}  // namespace zt::launcher::test
