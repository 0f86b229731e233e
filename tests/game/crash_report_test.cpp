/*
 * Checks the crash handler, the pruning of the log folder, the start lines and the crash_test
 * flag. Tests that crash do so in a death test's child, which sets up logging and the handler,
 * faults and dies; the parent then checks how it ended and reads the logs and dumps it left. Both
 * processes must therefore use the same user folder, which the fixture sets as an override and
 * clears afterwards. The other tests run in the test process itself and work on files made there
 * or on captured log lines.
 */
#include "game/src/crash_report.h"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <optional>
#endif

namespace ztr {
namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::TempDir;
using zt::testing::WriteFile;

// How a death test's child that crashed ends: with the fault's exception
// code or abort's exit code on Windows, by the signal elsewhere.
#ifdef _WIN32
::testing::ExitedWithCode Faulted() { return ::testing::ExitedWithCode(int(0xC0000005)); }
::testing::ExitedWithCode Aborted() { return ::testing::ExitedWithCode(3); }
// The start of the fault's line in the log; the test with two threads searches for a second one to
// show that the fault was reported once.
constexpr const char* kFaultLine = "[crash] exception 0xC0000005";
// A death test's pattern is GoogleTest's simple regular expression here: no
// brackets.
#define ZT_DIGITS R"(\d+)"
#else
::testing::KilledBySignal Faulted() { return ::testing::KilledBySignal(SIGSEGV); }
::testing::KilledBySignal Aborted() { return ::testing::KilledBySignal(SIGABRT); }
constexpr const char* kFaultLine = "[crash] signal 11";
// Here the pattern is a POSIX extended expression, which has no \d for digits, so a bracket range
// does the work.
#define ZT_DIGITS "[0-9]+"
#endif

class CrashReportTest : public ::testing::Test {
 protected:
  // The override has to be in place before a test calls logs() or prunes, so that the code under
  // test and the checks look at the same temporary folder.
  void SetUp() override {
    user_folder_ = user_.path();
#ifdef _WIN32
    // A death test's child is this program started anew: it takes the
    // parent's folder from the environment.
    if (const char* parent = std::getenv("ZT_CRASH_TEST_FOLDER")) {
      // The child runs this SetUp as well and gets a temporary folder of its own in user_. If it
      // used that one, the parent would find no log or dump in its folder.
      user_folder_ = parent;
    } else {
      folder_env_.emplace("ZT_CRASH_TEST_FOLDER", user_folder_.string().c_str());
    }
#endif
    rex::filesystem::SetUserFolderOverride(user_folder_);
  }
  void TearDown() override {
    rex::filesystem::SetUserFolderOverride(std::nullopt);
    rex::cvar::internal::ResetSource("crash_test");
  }
  fs::path logs() const { return user_folder_ / "zantorra" / "logs"; }
  // Joins the text of the .log files in directory order, which is unspecified, so callers search
  // for lines and do not rely on the order of the files.
  std::string Log() const {
    std::string log;
    for (const auto& e : fs::directory_iterator(logs())) {
      if (e.path().extension() == ".log") log += ReadFile(e.path());
    }
    return log;
  }
  // Folders with the suffix are listed too, which lets the pruning test see that a folder named
  // like a log survives. The set makes the result independent of directory order.
  std::set<std::string> Names(std::string_view suffix) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(logs())) {
      std::string n = e.path().filename().string();
      if (n.ends_with(suffix)) names.insert(n);
    }
    return names;
  }
  std::vector<fs::path> Dumps() const {
    std::vector<fs::path> dumps;
    // A child that ended before it made the folder leaves nothing to iterate. An empty list then
    // fails the test's count, where the iterator would throw.
    if (!fs::exists(logs())) return dumps;
    for (const auto& e : fs::directory_iterator(logs())) {
      std::string n = e.path().filename().string();
      if (n.starts_with("crash_") && n.ends_with(".dmp")) dumps.push_back(e.path());
    }
    return dumps;
  }
  // Runs in the death test's child: console and file logging, the handler.
  void PrepareChild() {
    // Logging starts before the handler goes in, so that a crash report has a log file and a
    // console to go to; the parent matches the console text. Being called inside EXPECT_EXIT, this
    // never installs the handler in the parent.
    rex::RegisterLogCategory("core");
    rex::StartEarlyLogging();
    rex::LogConfig config;
    config.folder = logs();
    config.file_prefix = "zantorra";
    std::string error;
    rex::StartLogging(config, &error);
    InstallCrashHandler();
  }
  TempDir user_;
  fs::path user_folder_;
#ifdef _WIN32
  std::optional<zt::testing::ScopedEnv> folder_env_;
#endif
};

TEST_F(CrashReportTest, PruningKeepsNewestLogsAndDumpsAndLeavesOtherNames) {
  fs::create_directories(logs());
  const auto now = fs::file_time_type::clock::now();
  // Sets the age explicitly, since files written one after another could otherwise share a time
  // and leave the order to chance.
  auto make = [&](const std::string& name, int age_minutes) {
    WriteFile(logs() / name, "x");
    fs::last_write_time(logs() / name, now - std::chrono::minutes(age_minutes));
  };
  for (int i = 0; i < 25; ++i) make("zantorra_" + std::to_string(100 + i) + ".log", 1000 - i);  // 124 newest
  for (int i = 0; i < 7; ++i) make("crash_" + std::to_string(100 + i) + ".dmp", 2000 - i);
  // Decoys: prefix and suffix alone, upper-case prefix, another suffix, a folder.
  for (const char* decoy : {"zantorra_.log", "CRASH_1.dmp", "zantorra_1.log.txt", "crash_.dmp"}) make(decoy, 5000);
  fs::create_directories(logs() / "zantorra_old.log");

  PruneLogFolder();

  std::set<std::string> logs_left = Names(".log");
  // Of the logs 100 to 124 the 19 newest stay, 106 to 124, so 105 is the newest one to go. Of the
  // dumps 100 to 106 the five newest stay, 102 to 106.
  EXPECT_EQ(logs_left.size(), 19u + 2u);  // 19 kept, the decoy and the folder
  EXPECT_FALSE(logs_left.count("zantorra_105.log"));
  EXPECT_TRUE(logs_left.count("zantorra_106.log"));
  EXPECT_TRUE(logs_left.count("zantorra_.log"));
  EXPECT_TRUE(fs::is_directory(logs() / "zantorra_old.log"));
  std::set<std::string> dumps_left = Names(".dmp");
  EXPECT_EQ(dumps_left, (std::set<std::string>{"CRASH_1.dmp", "crash_.dmp", "crash_102.dmp", "crash_103.dmp",
                                               "crash_104.dmp", "crash_105.dmp", "crash_106.dmp"}));
  EXPECT_TRUE(fs::exists(logs() / "zantorra_1.log.txt"));
}

TEST_F(CrashReportTest, PruningOrdersEqualTimesByPathAndCreatesTheFolder) {
  // The log folder does not exist yet at this point, so pruning has to create it and cope with
  // finding nothing.
  PruneLogFolder();
  EXPECT_TRUE(fs::is_directory(logs()));
  const auto t = fs::file_time_type::clock::now();
  for (const char* n : {"crash_c.dmp", "crash_a.dmp", "crash_b.dmp"}) {
    WriteFile(logs() / n, "x");
    fs::last_write_time(logs() / n, t);
  }
  // With room for one file and three equal times, the path decides: the greatest, crash_c.dmp,
  // counts as the newest.
  PruneFiles(logs(), "crash_", ".dmp", 1);
  EXPECT_EQ(Names(".dmp"), std::set<std::string>{"crash_c.dmp"});
}

TEST_F(CrashReportTest, StartLinesNameVersionAndSystem) {
  rex::RegisterLogCategory("core");
  rex::LogCapture capture;
  LogStartInfo();
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].message.starts_with("[ztvx] Zantorra Vornax 1.0.0 (exe from ")) << lines[0].message;
  EXPECT_TRUE(std::regex_search(lines[1].message, std::regex(R"(CPU .* \(\d+ logical cores\); \d+\.\d GB memory$)")))
      << lines[1].message;
}

TEST_F(CrashReportTest, DumpNamesFollowLocalTime) {
  // Single-digit parts are padded to two places, so names of one prefix sort by time: 9:05:01 on 7
  // March becomes 20260307_090501.
  EXPECT_EQ(CrashDumpName(2026, 3, 7, 9, 5, 1), "crash_20260307_090501.dmp");
}

TEST_F(CrashReportTest, CrashTestFlagTakesOneTwoThreeSpellings) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // The spellings are case-sensitive. Other text, even an empty one, is accepted by the setter and
  // reads back as false, so the return value does not tell whether the flag is on.
  for (Case c : {Case{"1", "true"}, Case{"true", "true"}, Case{"yes", "true"}, Case{"TRUE", "false"},
                 Case{"on", "false"}, Case{"0", "false"}, Case{"", "false"}}) {
    EXPECT_TRUE(rex::cvar::SetFlagByName("crash_test", c.text)) << c.text;
    EXPECT_EQ(rex::cvar::GetFlagByName("crash_test"), c.shown) << c.text;
  }
  // The flag must be off here: this call runs in the test process, and a crash would end the whole
  // program.
  rex::cvar::SetFlagByName("crash_test", "false");
  CrashTest();  // off: returns
}

#ifdef _WIN32
// The dump is a minidump written through dbghelp; the process ends with the
// fault's exception code.
TEST_F(CrashReportTest, AccessViolationWritesAMinidumpNamedInTheLog) {
  // The outer volatile makes the compiler load the pointer afresh, so it cannot reason from the
  // constant address and drop the write. The low address 0x10 is not mapped, and it comes back in
  // the log as the address written.
  EXPECT_EXIT(
      {
        PrepareChild();
        volatile int* volatile target = reinterpret_cast<int*>(0x10);
        *target = 1;
      },
      Faulted(), "");
  std::vector<fs::path> dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(std::regex_match(dumps[0].filename().string(), std::regex(R"(crash_\d{8}_\d{6}\.dmp)")));
  // A minidump file begins with these four letters.
  EXPECT_EQ(ReadFile(dumps[0]).substr(0, 4), "MDMP");
  const std::string log = Log();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[crash\] exception 0xC0000005 at game_tests\.exe\+0x[0-9A-F]+ on thread \d+)")))
      << log;
  EXPECT_NE(log.find("[crash] write of address 0x10"), std::string::npos) << log;
  EXPECT_NE(log.find("[crash] crash dump: " + dumps[0].string()), std::string::npos) << log;
}
#else
TEST_F(CrashReportTest, AccessViolationIsReportedWithPlaceAccessAndDump) {
  EXPECT_EXIT(
      {
        PrepareChild();
        volatile int* volatile target = reinterpret_cast<int*>(0x10);
        *target = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::vector<fs::path> dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(std::regex_match(dumps[0].filename().string(), std::regex(R"(crash_\d{8}_\d{6}\.dmp)")));
  // On this side the dump is a text report, so its contents can be searched directly. The place is
  // given as module plus offset, which holds wherever the program was loaded.
  std::string report = ReadFile(dumps[0]);
  EXPECT_NE(report.find("signal: 11 (SIGSEGV)"), std::string::npos) << report;
  EXPECT_NE(report.find("fault address: 0x10 (write)"), std::string::npos) << report;
  EXPECT_TRUE(std::regex_search(report, std::regex(R"(place: game_tests\+0x[0-9A-F]+)"))) << report;
  EXPECT_TRUE(std::regex_search(report, std::regex(R"(backtrace:\n  #0 0x[0-9A-F]+ )"))) << report;

  const std::string log = Log();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[crash\] signal 11 \(SIGSEGV\) at game_tests\+0x[0-9A-F]+ on thread \d+)")))
      << log;
  EXPECT_NE(log.find("[crash] write of address 0x10"), std::string::npos) << log;
  EXPECT_NE(log.find("[crash] crash dump: " + dumps[0].string()), std::string::npos) << log;
}

#endif

TEST_F(CrashReportTest, AbortIsReportedOnce) {
  // The handler must report and still let the process die of the abort: the exit status and the
  // console text are both checked, and the count below rules out a second dump.
  EXPECT_EXIT(
      {
        PrepareChild();
        std::abort();
      },
      Aborted(), R"(\[crash\] the game stopped itself \(abort\) on thread )" ZT_DIGITS "; crash dump: ");
  EXPECT_EQ(Dumps().size(), 1u);
}

TEST_F(CrashReportTest, TwoThreadsCrashingAtOnceGiveOneReport) {
  // The barrier releases both threads together, so their faults come as close as possible.
  // Whichever is first, the report must be finished before the process ends, and the other thread
  // must add neither a dump nor a fault line.
  EXPECT_EXIT(
      {
        PrepareChild();
        std::barrier start(2);
        auto crash = [&] {
          start.arrive_and_wait();
          volatile int* volatile target = reinterpret_cast<int*>(0x20);
          *target = 1;
        };
        std::thread other(crash);
        crash();
        other.join();
      },
      Faulted(), "");
  EXPECT_EQ(Dumps().size(), 1u);
  const std::string log = Log();
  size_t first = log.find(kFaultLine);
  ASSERT_NE(first, std::string::npos) << log;
  // Searching on from one past the first match finds a repeat anywhere in the rest of the log.
  EXPECT_EQ(log.find(kFaultLine, first + 1), std::string::npos) << log;
}

TEST_F(CrashReportTest, CrashTestCrashesAfterItsWarning) {
  // The warning is matched on the child's console and the fault by its end, so the flag has to
  // lead to a real crash that the handler reports with one dump.
  EXPECT_EXIT(
      {
        PrepareChild();
        rex::cvar::SetFlagByName("crash_test", "yes");
        CrashTest();
      },
      Faulted(), R"(\[crash\] --crash_test: crashing on purpose)");
  EXPECT_EQ(Dumps().size(), 1u);
}

}  // namespace
}  // namespace ztr
