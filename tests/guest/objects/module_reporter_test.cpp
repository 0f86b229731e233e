// The reporter's routing by channel and mode, its bounds and its sinks.
#include "game/guest/objects/module_reporter.h"

#include <string>

#include "runtime/rex/ppc/stack.h"
#include "tests/guest/objects/object_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

// Sends messages through the reporter and checks which sinks it calls, in what order and with what
// text. The fixture's sinks log their names, and Record swaps in one that inspects its registers
// or changes the reporter's state during a call. Report puts the text and a "%s" format on the
// guest stack, so the text is an argument and percent signs in it are not read as formats. A
// report first needs a print sink and a valid channel; the channel's mode then picks print, file,
// silence or the fallback.
class ObjectModuleReporter : public ObjectModuleTest {
 protected:
  // Reports `text` (through "%s") on `channel`.
  void Report(int32_t channel, const std::string& text) {
    // Room for the text and its terminator, then the three bytes of "%s": "hello" fills 0 to 5 and
    // the format starts at 6, within the 13 reserved.
    rex::StackScope frame(ctx(), uint32_t(text.size()) + 8);
    memory().WriteCString(frame.address(), text);
    memory().WriteCString(frame.address() + uint32_t(text.size()) + 1, "%s");
    const console::FormatValue values[] = {{false, frame.address(), 0}};
    console::ValueArgs args(values);
    ModuleLogReport(ctx(), channel, frame.address() + uint32_t(text.size()) + 1, args);
  }
};

TEST_F(ObjectModuleReporter, WithoutAPrintSinkTheFallbackTakesEveryReport) {
  InstallSinks(false);
  // The missing print sink is noticed before mode and channel are looked at: a silent channel and
  // an invalid one reach the fallback too.
  SetMode(4, kModuleChannelSilent);
  Report(0, "a");
  Report(4, "b");
  Report(-1, "c");
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"fallback", "fallback", "fallback"}));
  EXPECT_EQ(memory().Read<uint8_t>(image::Read(image::kModuleReportBuffer)), 0);  // nothing formatted
}

TEST_F(ObjectModuleReporter, ChannelsOutsideTheTablePrintTheInvalidChannelText) {
  InstallSinks();
  for (int32_t channel : {15, -1}) {
    printed.clear();
    Report(channel, "lost");
    // The message itself is lost; the fixed text is printed in its place, and no alert is raised.
    EXPECT_EQ(printed, (std::vector<std::string>{std::string(image::kModuleInvalidChannelText.text) + "\n"}));
  }
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"print", "print"}));
  EXPECT_EQ(print_users, (std::vector<uint32_t>{kSinkUser, kSinkUser}));
}

TEST_F(ObjectModuleReporter, ASilentChannelCallsNothing) {
  InstallSinks();
  SetMode(0, kModuleChannelSilent);
  Report(0, "quiet");
  EXPECT_TRUE(log.calls().empty());
}

TEST_F(ObjectModuleReporter, TheAlertHookComesFirstOnChannelsZeroAndThreeOnly) {
  InstallSinks();
  struct Case {
    int32_t channel;
    std::vector<std::string> calls;
    std::vector<std::pair<uint32_t, std::string>> alerts;
  };
  const std::string wrapped = "object module: hello";
  // The hook gets a code, not the channel: 0 for channel 0 and 1 for channel 3. Its text has the
  // wrap but not the newline that is added for the print sink.
  const Case cases[] = {
      {0, {"alert", "print"}, {{0, wrapped}}},
      {3, {"alert", "print"}, {{1, wrapped}}},
      {5, {"print"}, {}},
  };
  for (const Case& c : cases) {
    log.Clear();
    alerts.clear();
    printed.clear();
    Report(c.channel, "hello");
    EXPECT_EQ(log.calls(), c.calls) << c.channel;
    EXPECT_EQ(alerts, c.alerts) << c.channel;
    EXPECT_EQ(printed, std::vector<std::string>{wrapped + "\n"}) << c.channel;
  }
}

TEST_F(ObjectModuleReporter, TheHookMayChangeTheModeBeforeTheDispatch) {
  InstallSinks();
  // The mode is read after the hook returns. Read earlier, it would still be the printing mode and
  // the log would end in "print"; 7 is no known mode, so the fallback is called.
  Record(kAlert, "alert", [this](rex::PPCContext&) { SetMode(0, 7); });
  Report(0, "x");
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"alert", "fallback"}));
}

TEST_F(ObjectModuleReporter, AHookThatTakesThePrintSinkAwayLeavesThePrintToTheFallback) {
  InstallSinks();
  SetMode(0, kModuleChannelPrint);
  // The print sink was there at the first check, or the hook would not have run. It is looked up
  // again before the call, so a hook may remove it.
  Record(kAlert, "alert", [this](rex::PPCContext&) { SetSink(offsetof(ModuleReportSinks, print), 0); });
  Report(0, "x");
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"alert", "fallback"}));
}

TEST_F(ObjectModuleReporter, ALongMessageIsCutBeforeAndAfterItsWrap) {
  InstallSinks();
  SetMode(5, kModuleChannelPrint);
  Report(5, std::string(2000, 'x'));
  const std::string buffer = memory().ReadCString(image::Read(image::kModuleReportBuffer), 2000);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(buffer.size(), kModuleWrappedLimit);
  // Two cuts in turn: the message to its own limit, then the wrapped text, 15 characters longer,
  // to the second. The newline comes after both, so the printed line is one longer than the
  // buffer.
  EXPECT_EQ(buffer, ("object module: " + std::string(kModuleMessageLimit, 'x')).substr(0, kModuleWrappedLimit));
  EXPECT_EQ(printed[0], buffer + "\n");

  // Without the wrap's own text the cut before wrapping shows.
  printed.clear();
  // A wrap that adds nothing leaves the message at its first limit, too short for the second cut
  // to touch.
  memory().WriteCString(image::Read(image::kModuleWrapFormatCopy), "%s");
  Report(5, std::string(2000, 'y'));
  EXPECT_EQ(printed, std::vector<std::string>{std::string(kModuleMessageLimit, 'y') + "\n"});
}

TEST_F(ObjectModuleReporter, FileModeOpensWritesAndClosesOncePerMessage) {
  InstallSinks();
  SetMode(2, kModuleChannelFile);
  std::vector<std::string> opened;
  // Sinks are called with guest registers: r4 has the file name, r5 the mode, and the handle goes
  // back in r3. The write and close sinks must then get that handle in r4.
  Record(kOpen, "open", [&](rex::PPCContext& c) {
    opened.push_back(memory().ReadCString(uint32_t(c.r[4])) + " " + std::to_string(c.r[5]));
    c.r[3] = 0x77;
  });
  std::string written;
  Record(kWrite, "write", [&](rex::PPCContext& c) {
    EXPECT_EQ(c.r[4], 0x77u);
    // The write sink gets the length twice: as a value in r6 and in a guest word that r7 points
    // to.
    EXPECT_EQ(memory().Read<uint32_t>(uint32_t(c.r[7])), uint32_t(c.r[6]));
    written = memory().ReadCString(uint32_t(c.r[5]), uint32_t(c.r[6]));
  });
  Record(kClose, "close", [](rex::PPCContext& c) { EXPECT_EQ(c.r[4], 0x77u); });
  Report(2, "to the file");
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"open", "write", "close"}));
  EXPECT_EQ(opened, std::vector<std::string>{std::string(image::kModuleReportFileName.text) + " 2"});
  // Unlike a printed line, the text written to the file has no newline.
  EXPECT_EQ(written, "object module: to the file");
}

TEST_F(ObjectModuleReporter, FileModeFailures) {
  InstallSinks();
  SetMode(2, kModuleChannelFile);
  // A handle of 0 means the open failed: the message is dropped, and neither write nor close is
  // called.
  Record(kOpen, "open", [](rex::PPCContext& c) { c.r[3] = 0; });
  Report(2, "dropped");
  EXPECT_EQ(log.calls(), std::vector<std::string>{"open"});  // nothing else, not even the fallback

  log.Clear();
  // The file sinks are checked before the open, so a missing close cannot leave a file open.
  SetSink(offsetof(ModuleReportSinks, close), 0);
  Report(2, "no close");
  EXPECT_EQ(log.calls(), std::vector<std::string>{"fallback"});  // the file is never opened
}

TEST_F(ObjectModuleReporter, OtherModesCallTheFallbackAndMissingSinksAreSkipped) {
  InstallSinks();
  SetMode(6, 9);
  Report(6, "odd");
  EXPECT_EQ(log.calls(), std::vector<std::string>{"fallback"});
  log.Clear();
  SetSink(offsetof(ModuleReportSinks, fallback), 0);
  SetSink(offsetof(ModuleReportSinks, alert), 0);
  Report(6, "odd");
  // Both calls share one log: channel 6 finds no fallback and calls nothing, and channel 0 skips
  // the missing alert and still prints.
  Report(0, "checked");
  EXPECT_EQ(log.calls(), std::vector<std::string>{"print"});
}

TEST_F(ObjectModuleReporter, AFailedCheckIsAnAssertionLineOnChannelZero) {
  InstallSinks();
  // The expected text holds the line of the check itself, so the call must stay on the line
  // directly after this one.
  const uint32_t line = __LINE__ + 1;
  ModuleReportCheck(ctx(), "the condition");
  // The file is named without its directories.
  const std::string expected =
      "object module: check failed: the condition (module_reporter_test.cpp:" + std::to_string(line) + ")\n";
  EXPECT_EQ(printed, std::vector<std::string>{expected});
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"alert", "print"}));
}

}  // namespace
}  // namespace zt::guest::testing
