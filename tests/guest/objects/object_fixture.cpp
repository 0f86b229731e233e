/*
 * Sets up the guest memory and callbacks that the object module's tests run on. The constructor
 * lays the module's data and registers host functions at fixed guest addresses; InstallSinks then
 * writes those addresses into the reporter, and NewContext hands the allocator to a context. What
 * the module prints, alerts or allocates lands in the fixture's vectors, from which Reports picks
 * the failed checks. The constructor has to come first, since SetSink and SetMode find their
 * tables through pointers in the laid data.
 */
#include "tests/guest/objects/object_fixture.h"

#include <bit>

#include "console/crt/format.h"
#include "game/guest/objects/module_arena.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_data.h"
#include "game/guest/objects/module_reporter.h"
#include "runtime/rex/memory/heap.h"

namespace zt::guest::testing {

using namespace objects;

ObjectModuleTest::ObjectModuleTest() {
  LayObjectModuleData(memory());
  Record(kPrint, "print", [this](rex::PPCContext& c) {
    // The user word in r3 and the format in r4 are the two fixed arguments, so the format's own
    // arguments start at position 2.
    console::ContextArgs args(c, 2);
    print_users.push_back(uint32_t(c.r[3]));
    printed.push_back(console::FormatText(memory(), memory().ReadCString(uint32_t(c.r[4])), args));
  });
  Record(kFallback, "fallback");
  Record(kAlert, "alert", [this](rex::PPCContext& c) {
    alerts.push_back({uint32_t(c.r[4]), memory().ReadCString(uint32_t(c.r[6]))});
  });
  Record(kOpen, "open", [](rex::PPCContext& c) { c.r[3] = 0x77; });
  Record(kWrite, "write");
  Record(kClose, "close");
  Record(kAllocate, "allocate", [this](rex::PPCContext& c) {
    allocations.push_back(uint32_t(c.r[4]));
    // The size is recorded even when the request is refused. With 2 left, two requests are
    // answered and the third gets 0; -1 is never counted down, so it answers all.
    if (allocations_left == 0) {
      c.r[3] = 0;
      return;
    }
    if (allocations_left > 0) --allocations_left;
    c.r[3] = Block(uint32_t(c.r[4]));
  });
  Record(kFree, "free");
}

void ObjectModuleTest::SetSink(uint32_t offset, uint32_t function) {
  // The sinks' structure is reached through a pointer in the module's data, and offset is a
  // member's byte offset in it.
  memory().Write<uint32_t>(image::Read(image::kModuleReportSinks) + offset, function);
}

void ObjectModuleTest::InstallSinks(bool print) {
  SetSink(offsetof(ModuleReportSinks, open), kOpen);
  SetSink(offsetof(ModuleReportSinks, close), kClose);
  SetSink(offsetof(ModuleReportSinks, write), kWrite);
  SetSink(offsetof(ModuleReportSinks, user), kSinkUser);
  // Writing 0 also takes out a print sink installed earlier. Without it printed stays empty, and
  // so does Reports.
  SetSink(offsetof(ModuleReportSinks, print), print ? kPrint : 0);
  SetSink(offsetof(ModuleReportSinks, fallback), kFallback);
  SetSink(offsetof(ModuleReportSinks, alert), kAlert);
}

void ObjectModuleTest::SetMode(int32_t channel, int32_t mode) {
  // Modes are 4-byte words, so channel 3 is the word 12 bytes into the table.
  memory().Write<int32_t>(image::Read(image::kModuleChannelTable) + 4 * uint32_t(channel), mode);
}

uint32_t ObjectModuleTest::NewContext() {
  const uint32_t context = Block(sizeof(ModuleContext));
  const uint32_t arena = Block(sizeof(ModuleArena));
  ModuleContext* c = memory().View<ModuleContext>(context);
  c->arena = arena;
  // The allocator and its user word are stored before ModuleArenaInit, so the arena is given a
  // context that is already able to allocate.
  c->allocate = kAllocate;
  c->user = kOwnerUser;
  c->text = Block(kModuleTextSize);
  ModuleArenaInit(ctx(), arena, context, true);
  return context;
}

std::string ObjectModuleTest::Listing(uint32_t context) const {
  const ModuleContext* c = memory().View<ModuleContext>(context);
  return memory().ReadCString(c->text, c->textLength);
}

uint32_t ObjectModuleTest::Arena(uint32_t context) const { return memory().View<ModuleContext>(context)->arena; }

uint32_t ObjectModuleTest::NewTable() {
  const uint32_t table = Block(sizeof(ModuleStateTable));
  const uint32_t attributes = Block(kAttributeCount * sizeof(ModuleAttribute));
  for (uint32_t a = 0; a < kAttributeCount; ++a) {
    ModuleAttribute* at = memory().View<ModuleAttribute>(attributes + a * uint32_t(sizeof(ModuleAttribute)));
    // Attribute 2 starts at 1132, so its element 5 is value 1137. The last element of attribute 99
    // is value 2699, which stays within the 4096 values, and values below 1100 remain free for
    // single states.
    at->first = 1100 + kElementCount * a;
    at->stride = 1;
    at->count = kElementCount;
  }
  ModuleStateTable* t = memory().View<ModuleStateTable>(table);
  // Nothing here clears the values; a table of zeros depends on Block handing out zeroed memory.
  t->values = Block(4 * kValueCount);
  t->valueCount = kValueCount;
  t->attributeCount = kAttributeCount;
  t->attributes = attributes;
  return table;
}

void ObjectModuleTest::SetValue(uint32_t table, uint32_t index, uint32_t word) {
  memory().Write<uint32_t>(memory().View<ModuleStateTable>(table)->values + 4 * index, word);
}

void ObjectModuleTest::SetElement(uint32_t table, uint32_t attribute, uint32_t element, uint32_t word) {
  // Repeats the layout NewTable wrote into the attributes instead of reading it back, so the two
  // have to change together.
  SetValue(table, 1100 + kElementCount * attribute + element, word);
}

uint32_t ObjectModuleTest::Bits(float f) { return std::bit_cast<uint32_t>(f); }

std::vector<std::string> ObjectModuleTest::Reports() const {
  std::vector<std::string> reports;
  for (const std::string& p : printed) {
    // Only failed checks carry this prefix; other printed text is left out, so tests can count
    // reports while the module also prints.
    if (p.starts_with("object module: check failed: ")) reports.push_back(p);
  }
  return reports;
}

}  // namespace zt::guest::testing
