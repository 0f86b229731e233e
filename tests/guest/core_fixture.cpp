/*
 * Lets a test put a recorder in place of a guest function. The function table takes plain function
 * pointers, which cannot carry a closure, so a pool of 256 template instances stands in: Record
 * claims a free slot, fills it and registers the instance with the same index, and a call to that
 * instance finds its slot, logs the name and runs the body. The pool is shared by the whole
 * process, so each fixture gives its slots back when destroyed.
 */
#include "tests/guest/core_fixture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <stdexcept>
#include <utility>

#include "console/exports.h"
#include "console/platform.h"
#include "game/guest/core/globals.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::testing {
namespace {

constexpr size_t kSlotCount = 256;

struct Slot {
  CallLog* log = nullptr;
  std::string name;
  std::function<void(rex::PPCContext&)> body;
};

std::mutex g_slots_mutex;
std::array<Slot, kSlotCount> g_slots;
std::array<bool, kSlotCount> g_used{};

template <size_t N>
void SlotFunction(rex::PPCContext& ctx, uint8_t*) {
  // The slot is copied under the lock and used outside it, because a body may block for seconds or
  // call Record, which takes the same non-recursive mutex.
  Slot slot;
  {
    std::lock_guard lock(g_slots_mutex);
    slot = g_slots[N];
  }
  if (slot.log != nullptr) slot.log->Add(slot.name);
  if (slot.body) slot.body(ctx);
}

template <size_t... N>
constexpr std::array<rex::PPCFunc*, kSlotCount> MakeSlotFunctions(std::index_sequence<N...>) {
  return {&SlotFunction<N>...};
}
constexpr auto kSlotFunctions = MakeSlotFunctions(std::make_index_sequence<kSlotCount>{});

}  // namespace

bool WaitFor(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

void CallLog::Add(std::string entry) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(entry));
}
std::vector<std::string> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
size_t CallLog::count(const std::string& entry) const {
  std::lock_guard lock(mutex_);
  return size_t(std::count(calls_.begin(), calls_.end(), entry));
}
void CallLog::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

CoreTest::CoreTest() {
  env_.CommitImage(0x320000);
  image::LayDefaults(env_.memory());
  core::PrepareCoreMemory(env_.memory());
  console::platform().Reset();
  console::RegisterConsoleFunctions(env_.functions());
  core::RegisterGuestFunctions(env_.functions());
}

CoreTest::~CoreTest() {
  core::SetFrameLimit(0);
  // Threads are stopped before the slots are cleared, since the slots point at this fixture's log.
  env_.kernel().StopAllThreads();
  console::platform().Reset();
  std::lock_guard lock(g_slots_mutex);
  for (size_t i : slots_) {
    g_slots[i] = Slot{};
    g_used[i] = false;
  }
}

void CoreTest::Record(uint32_t address, std::string name, Body body) {
  size_t index = kSlotCount;
  {
    std::lock_guard lock(g_slots_mutex);
    for (size_t i = 0; i < kSlotCount; ++i) {
      if (!g_used[i]) {
        index = i;
        break;
      }
    }
    // No slot is claimed when this throws, so the destructor has nothing extra to give back.
    if (index == kSlotCount) throw std::runtime_error("no recorder slot left");
    g_used[index] = true;
    g_slots[index] = Slot{&log, std::move(name), std::move(body)};
  }
  slots_.push_back(index);
  // Registered last, so that a call finds its slot filled. Recording an address again takes a
  // further slot.
  env_.functions().Register(address, kSlotFunctions[index]);
}

void CoreTest::Record(const image::Address& entry, Body body) {
  Record(image::Read(entry), std::string(entry.role), std::move(body));
}

void CoreTest::RecordAll(std::initializer_list<const image::Address*> entries) {
  for (const image::Address* entry : entries) Record(*entry);
}

uint32_t CoreTest::Block(uint32_t size) {
  uint32_t a = memory().heap().Allocate(size);
  memory().Fill(a, 0, size);
  return a;
}

}  // namespace zt::guest::testing
