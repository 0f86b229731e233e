/*
 * Turns a format and its values into one wrapped text in guest memory and hands it to the sink
 * that the channel's mode selects. ModuleReportCheck stores a failed condition and its file name
 * in fixed guest texts, then enters ModuleLogReport on channel 0. The wrapped buffer and those
 * texts are shared, so a later report overwrites an earlier one. The sinks are guest code that may
 * change the sink record or the modes, so both are read again after the alert hook.
 */
#include "game/guest/objects/module_reporter.h"

#include <algorithm>

#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::objects {
namespace {

constexpr uint32_t kSinks = image::Read(image::kModuleReportSinks);
constexpr uint32_t kChannels = image::Read(image::kModuleChannelTable);
constexpr uint32_t kBuffer = image::Read(image::kModuleReportBuffer);

ModuleReportSinks Sinks(const rex::Memory& memory) { return *memory.View<ModuleReportSinks>(kSinks); }

// Indexes without a range check, so the caller must have limited the channel to 0 to 14; channel 3
// is read at kChannels + 12.
int32_t ChannelMode(const rex::Memory& memory, int32_t channel) {
  return memory.Read<int32_t>(kChannels + 4 * uint32_t(channel));
}

void CallFallback(rex::PPCContext& ctx) {
  const ModuleReportSinks sinks = Sinks(*ctx.memory);
  if (sinks.fallback != 0u) rex::Call(ctx, sinks.fallback, uint32_t(sinks.user));
}

// Writes `text`, cut to `room - 1` characters, with its terminator.
void WriteCut(const rex::Memory& memory, uint32_t address, uint32_t room, std::string_view text) {
  // Needs a room of at least 1, since 0 - 1 wraps and nothing would be cut; a room of 8 keeps 7
  // characters.
  memory.WriteCString(address, text.substr(0, room - 1));
}

}  // namespace

void ModuleLogReport(rex::PPCContext& ctx, int32_t channel, uint32_t format, console::FormatArgs& args) {
  rex::Memory& m = *ctx.memory;
  ModuleReportSinks sinks = Sinks(m);
  // The print sink gates every channel: without it, even one in file mode with open, write and
  // close installed gets only the fallback.
  if (sinks.print == 0u) {
    CallFallback(ctx);
    return;
  }
  if (channel < 0 || channel >= kModuleChannelCount) {
    rex::Call(ctx, sinks.print, uint32_t(sinks.user), image::Read(image::kModuleLineFormatCopy),
              image::Read(image::kModuleInvalidChannelTextCopy));
    return;
  }
  if (ChannelMode(m, channel) == kModuleChannelSilent) return;

  {
    // The message, then its wrap, computed from the message into the
    // buffer.
    rex::StackScope message(ctx, kModuleMessageLimit + 2);
    console::CrtSnprintf(ctx, message.address(), kModuleMessageLimit, format, args);
    // The text may fill all 1022 bytes with no terminator among them; the scope's 1024 bytes leave
    // room for this one at offset 1022.
    m.Write<uint8_t>(message.address() + kModuleMessageLimit, 0);
    const console::FormatValue text[] = {{false, message.address(), 0}};
    console::ValueArgs wrap(text);
    console::CrtSnprintf(ctx, kBuffer, kModuleWrappedLimit, image::Read(image::kModuleWrapFormatCopy), wrap);
    m.Write<uint8_t>(kBuffer + kModuleWrappedLimit, 0);
  }

  if (channel == 0 || channel == 3) {
    if (sinks.alert != 0u) rex::Call(ctx, sinks.alert, uint32_t(sinks.user), uint32_t(channel == 3), 0u, kBuffer);
    sinks = Sinks(m);
  }
  // A mode that the hook has turned to silent lands in the default case and calls the fallback,
  // unlike the early return above.
  switch (ChannelMode(m, channel)) {
    case kModuleChannelPrint:
      // The alert hook may have taken the print sink away: a sink that is
      // not set is never called.
      if (sinks.print == 0u) {
        CallFallback(ctx);
        break;
      }
      rex::Call(ctx, sinks.print, uint32_t(sinks.user), image::Read(image::kModuleLineFormatCopy), kBuffer);
      break;
    case kModuleChannelFile: {
      // All three are required before the file is opened, so no handle is left without a way to
      // close it.
      if (sinks.open == 0u || sinks.write == 0u || sinks.close == 0u) {
        CallFallback(ctx);
        break;
      }
      const uint32_t handle =
          rex::Call<uint32_t>(ctx, sinks.open, uint32_t(sinks.user), image::Read(image::kModuleReportFileNameCopy), 2u);
      if (handle == 0) break;
      const uint32_t length = uint32_t(m.ReadCString(kBuffer, kModuleWrappedLimit).size());
      rex::StackRecord<be<uint32_t>> word(ctx);
      *word.get() = length;
      rex::Call(ctx, sinks.write, uint32_t(sinks.user), handle, kBuffer, length, word.address());
      rex::Call(ctx, sinks.close, uint32_t(sinks.user), handle);
      break;
    }
    default:
      CallFallback(ctx);
      break;
  }
}

void ModuleReportCheck(rex::PPCContext& ctx, std::string_view condition, const char* file_name, uint32_t line) {
  const rex::Memory& m = *ctx.memory;
  std::string_view file = file_name;
  // With no slash, npos + 1 wraps to 0 and the whole name stays; "a/b.cpp" gives 2 and so "b.cpp".
  file = file.substr(std::min(file.size(), file.find_last_of('/') + 1));
  const uint32_t text = image::Read(image::kModuleCheckText);
  const uint32_t file_copy = image::Read(image::kModuleCheckFile);
  WriteCut(m, text, image::kModuleCheckText.size, condition);
  WriteCut(m, file_copy, image::kModuleCheckFile.size, file);
  const console::FormatValue values[] = {{false, text, 0}, {false, file_copy, 0}, {false, line, 0}};
  console::ValueArgs args(values);
  ModuleLogReport(ctx, 0, image::Read(image::kModuleAssertionFormatCopy), args);
}

}  // namespace zt::guest::objects
