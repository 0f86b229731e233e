#include "runtime/rex/logging.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace rex {
namespace {

using zt::testing::ReadFile;
using zt::testing::TempDir;

// A warning or an error is in the file as soon as it is logged, so a process
// ended from outside right after it still leaves it behind.
TEST(Logging, WarningsAndErrorsReachTheFileAtOnceWithTheirSourceFile) {
  RegisterLogCategory("test");
  TempDir dir;
  LogConfig config;
  config.folder = dir.path();
  config.file_prefix = "flush";
  std::string error;
  ASSERT_TRUE(StartLogging(config, &error)) << error;
  const std::filesystem::path file = CurrentLogFile();
  REX_LOG("test", spdlog::level::info, "an info line");
  REX_LOG("test", spdlog::level::warn, "a warning line");
  std::string text = ReadFile(file);
  EXPECT_NE(text.find("an info line"), std::string::npos) << text;
  EXPECT_NE(text.find("a warning line"), std::string::npos) << text;
  REX_LOG("test", spdlog::level::err, "an error line");
  text = ReadFile(file);
  EXPECT_NE(text.find("an error line"), std::string::npos);
  // The source file as the repository names it, whatever the build folder.
  EXPECT_NE(text.find("] [tests/runtime/logging_test.cpp:"), std::string::npos) << text;
  StopFileLogging();
  EXPECT_TRUE(CurrentLogFile().empty());
}

}  // namespace
}  // namespace rex
