/*
 * Reads numbers, the current player's progress record and the volumes in it from console memory,
 * and passes registry texts to the game's debug print and interface event queue. Each text first
 * becomes a console address through a TextArgument, a local that must live until the call returns.
 */
#include "game/guest/gameplay/play_records.h"

#include <bit>
#include <optional>

#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::gameplay {

// Joins the two 32-bit words by value, so the host's byte order plays no part: high 0x3FF00000
// with low 0 gives 1.0.
double ReadDouble(const rex::Memory& m, const image::Double& d) {
  uint64_t bits = (uint64_t(image::Read(m, d.high)) << 32) | image::Read(m, d.low);
  return std::bit_cast<double>(bits);
}

// Looks the player up again on each call, so a change of currentPlayer shows in the next volume
// read.
uint32_t CurrentProgressRecord(const rex::Memory& m) {
  uint32_t jobs = image::Read(image::kProfileJobs);
  return core::ProgressRecordOfPlayer(m.Read<uint32_t>(jobs + offsetof(core::ProfileJobs, currentPlayer)));
}

float ProfileVolume(const rex::Memory& m) {
  return m.Read<float>(CurrentProgressRecord(m) + offsetof(core::ProgressRecord, saved.volumes));
}

// The music volume is the second float of `volumes`, 4 bytes after the one ProfileVolume reads.
float MusicVolume(const rex::Memory& m) {
  return m.Read<float>(CurrentProgressRecord(m) + offsetof(core::ProgressRecord, saved.volumes) + 4);
}

namespace {

// The text's console address: its image address, or a copy on the stack.
class TextArgument {
 public:
  TextArgument(rex::PPCContext& ctx, const image::String& text) {
    if (text.addressed()) {
      address_ = text.address;
    } else {
      // The copy is a member so that it outlasts this constructor; address_ points into it.
      copy_.emplace(ctx, image::Read(*ctx.memory, text));
      address_ = copy_->address();
    }
  }
  uint32_t address() const { return address_; }

 private:
  std::optional<core::GuestText> copy_;
  uint32_t address_ = 0;
};

}  // namespace

void DebugText(rex::PPCContext& ctx, const image::String& text) {
  TextArgument t(ctx, text);
  rex::Call(ctx, image::Read(image::kGameDebugPrint), t.address());
}

void DebugText(rex::PPCContext& ctx, const image::String& text, uint32_t value) {
  TextArgument t(ctx, text);
  rex::Call(ctx, image::Read(image::kGameDebugPrint), t.address(), value);
}

// Passes all 64 bits in one argument, where the uint32_t overload would cut the value to its low
// half.
void DebugTextWide(rex::PPCContext& ctx, const image::String& text, uint64_t value) {
  TextArgument t(ctx, text);
  rex::Call(ctx, image::Read(image::kGameDebugPrint), t.address(), value);
}

// Widens to double first, as C does with a float passed to a variadic function.
void DebugTextFloat(rex::PPCContext& ctx, const image::String& text, float value) {
  DebugTextDouble(ctx, text, double(value));
}

// `string` is the console address of the text to print, passed on as a plain word.
void DebugTextText(rex::PPCContext& ctx, const image::String& text, uint32_t string) {
  DebugText(ctx, text, string);
}

// A double goes to the print as a variadic argument does: its bits in r4
// and its value in f1, so a reader of either place sees it.
void DebugTextDouble(rex::PPCContext& ctx, const image::String& text, double value) {
  TextArgument t(ctx, text);
  rex::Call(ctx, image::Read(image::kGameDebugPrint), t.address(), std::bit_cast<uint64_t>(value), value);
}

void QueueEvent(rex::PPCContext& ctx, const image::String& name, float first, float second) {
  TextArgument t(ctx, name);
  CallEntry<&ui::QueueUiEvent>(ctx, image::kQueueUiEventEntry, image::Read(image::kScreenManager), t.address(), first,
                               second);
}

uint32_t MusicStreamOf(const rex::Memory& m, uint32_t game) { return GameView(m, game)->musicStream; }

}  // namespace zt::guest::gameplay
