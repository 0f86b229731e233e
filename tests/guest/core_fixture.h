#pragma once
// A console for the game core's tests: memory with the image region and the
// registry's values laid, the chosen region prepared, the platform
// functions and every guest function in the table, and recorders that a
// test stands in place of any function to log its calls (and, where it
// matters, answer them).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "tests/support/guest_env.h"

namespace zt::guest::testing {

// Polls `done` until it holds (true) or five seconds have passed (false).
bool WaitFor(const std::function<bool()>& done);

// The calls the recorders saw, in order, from any thread.
class CallLog {
 public:
  void Add(std::string entry);
  std::vector<std::string> calls() const;
  size_t count(const std::string& entry) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class CoreTest : public ::testing::Test {
 protected:
  using Body = std::function<void(rex::PPCContext&)>;

  CoreTest();
  ~CoreTest() override;

  // Stands a recorder at `address`: each call logs `name`, then runs `body`
  // (which may answer in r3 or f1).
  void Record(uint32_t address, std::string name, Body body = {});
  void Record(const image::Address& entry, Body body = {});
  // Records every entry of `entries` under its role.
  void RecordAll(std::initializer_list<const image::Address*> entries);

  // A zeroed block on the guest heap.
  uint32_t Block(uint32_t size);
  std::string Text(uint32_t address) const { return memory().ReadCString(address); }

  rex::Memory& memory() const { return env_.memory(); }
  rex::PPCContext& ctx() { return env_.ctx(); }
  zt::testing::GuestEnv& env() { return env_; }
  uint32_t game() const { return image::Read(image::kGame); }
  uint32_t setup() const { return image::Read(image::kGameSetup); }

  CallLog log;

 private:
  mutable zt::testing::GuestEnv env_;
  std::vector<size_t> slots_;
};

}  // namespace zt::guest::testing
