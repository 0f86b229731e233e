#pragma once
// What the close tests share: busy threads that load the machine, a
// virtual X server of the test's own that can be taken away under the game,
// and the checks of a close's end.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "runtime/rex/process.h"
#include "tests/support/test_support.h"

namespace zt::testing {

// The cores this process may run on (taskset narrows them).
inline unsigned CoresOfThisProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return std::max(1, CPU_COUNT(&set));
}

// `threads` busy threads for the life of the object: the game's threads get
// less of the machine than they would alone.
class MachineLoad {
 public:
  explicit MachineLoad(unsigned threads) {
    for (unsigned i = 0; i < std::max(1u, threads); ++i) {
      threads_.emplace_back([this] {
        volatile uint64_t sink = 0;
        while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
      });
    }
  }
  ~MachineLoad() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// A virtual X server on a display it picks, ended with the object.
class VirtualDisplay {
 public:
  // Its display number, or -1 when it did not start (`log` has its output).
  int Start(const std::filesystem::path& log) {
    const std::filesystem::path xvfb = rex::process::FindProgramOnPath("Xvfb");
    EXPECT_FALSE(xvfb.empty()) << "Xvfb is not installed (scripts/install-deps)";
    if (xvfb.empty()) return -1;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_ = SpawnProgram(xvfb, {"-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, log, fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? -1 : std::stoi(number);
  }
  // Ends the server as a log-out does (SIGTERM) and waits for it.
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    WaitProgram(pid_);
    pid_ = -1;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      WaitProgram(pid_);
    }
  }

 private:
  int pid_ = -1;
};

// The log's last line.
inline std::string LastLine(const std::string& log) {
  std::string text = log;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// Nothing freed under a thread left running ("left in place" is the
// runtime's own line when it keeps console memory for one), no crash and
// no sanitizer report.
inline void ExpectNothingFreedOrReported(const std::string& log, const std::string& output) {
  EXPECT_EQ(log.find("left in place"), std::string::npos) << log;
  EXPECT_EQ(log.find("[crash]"), std::string::npos) << log;
  for (const char* report : {"Sanitizer", "runtime error:", "[crash]"}) {
    EXPECT_EQ(output.find(report), std::string::npos) << output;
  }
}

// The one end a close may have instead of "closed", and only once the
// display has gone: the graphics render thread still inside a call on the
// lost display when the close's deadline came, so the process ended without
// its destructors, naming the thread.
inline bool EndedWithTheRenderThreadInTheLostDisplay(const std::string& log) {
  return LastLine(log).find("closing: the close did not end after the display was lost; left running: the graphics "
                            "render thread; the game ends without its clean-up") != std::string::npos;
}

// A close that ended as every close must: no thread left running, nothing
// written after "closed", no crash or sanitizer report in the log or the
// program's output. With `display_lost`, the end above is accepted too (and
// said on the test's output, so that a run shows how often it came).
inline void ExpectACleanClose(const std::string& log, const std::string& output, bool display_lost = false) {
  if (display_lost && EndedWithTheRenderThreadInTheLostDisplay(log)) {
    std::printf("note: the render thread was inside the lost display's calls at the close's deadline\n");
    const std::string before = log.substr(0, log.rfind("closing: the close did not end after the display"));
    EXPECT_EQ(before.find("did not end"), std::string::npos) << log;
    EXPECT_EQ(before.find("left running"), std::string::npos) << log;
  } else {
    EXPECT_EQ(log.find("did not end"), std::string::npos) << log;
    EXPECT_EQ(log.find("left running"), std::string::npos) << log;
    EXPECT_NE(LastLine(log).find("] closed"), std::string::npos) << log;
  }
  ExpectNothingFreedOrReported(log, output);
}

// A close that met a guest thread it could not stop, held in a host call
// that does not return; `thread` is how its name ends ("(main)" for the
// game's main thread). The process must end without its clean-up
// (EndProcessNow): the last line says why and names that thread and no
// other, nothing was freed under it and no crash or sanitizer report came.
inline void ExpectAnEndWithAThreadLeft(const std::string& log, const std::string& output, const std::string& thread) {
  const std::string last = LastLine(log);
  const size_t left = last.find("; left running: guest thread ");
  EXPECT_NE(last.find("] closing: "), std::string::npos) << log;
  ASSERT_NE(left, std::string::npos) << log;
  const std::string names = last.substr(left + 16);
  EXPECT_EQ(names.find(','), std::string::npos) << "more than the held thread was left running\n" << log;
  EXPECT_NE(names.find(thread + "; the game ends without its clean-up"), std::string::npos) << log;
  const std::string before = log.substr(0, log.rfind(last));
  EXPECT_EQ(before.find("left running"), std::string::npos) << log;
  EXPECT_EQ(before.find("] closed\n"), std::string::npos) << log;
  // The stop's own word on the held thread is the only "did not end".
  for (size_t at = before.find("did not end"); at != std::string::npos; at = before.find("did not end", at + 1)) {
    const size_t line = before.rfind('\n', at) + 1;
    EXPECT_NE(before.substr(line, at - line).find(thread), std::string::npos) << log;
  }
  ExpectNothingFreedOrReported(log, output);
}

}  // namespace zt::testing
#endif
