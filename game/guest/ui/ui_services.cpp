/*
 * Runs the interface for one frame and provides small services around it: queuing events for the
 * screens, calling a script function by index, and setting up and tearing down the text tables. A
 * frame goes from timer and input through screen, script and element work to the sprites, and ends
 * by turning changed sign-in, controller and user flags into events or script calls. Events are
 * appended to the array at the start of the screen manager, so those raised at the end of a frame
 * arrive after that frame's ScreenManagerUpdate. The registration at the end ties each body to the
 * entry address that CallEntry uses.
 */
#include "game/guest/ui/ui_services.h"

#include <cstring>
#include <string>

#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "game/guest/core/game.h"
#include "game/guest/core/thread_record.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_text_font.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/element_config.h"
#include "game/guest/ui/element_lists.h"
#include "game/guest/ui/font_file.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {

// The pad read's answer for a pad that is not connected.
inline constexpr uint32_t kPadNotConnected = 1167;
// Bytes taken from the guest stack for one pad state.
inline constexpr uint32_t kPadStateSize = 16;

void UiFrame(rex::PPCContext& ctx, uint32_t flags) {
  rex::Memory& m = *ctx.memory;
  const uint32_t timer = image::Read(image::kUiFrameTimer);
  CallEntry<&ReadFrameTimer>(ctx, image::kReadFrameTimer, timer);
  if (m.Read<uint8_t>(flags + offsetof(UiFrameFlags, inputEnabled)) != 0) UiInputAndRumble(ctx, flags);
  CallEntry<&PollDeviceSelector>(ctx, image::kPollDeviceSelectorEntry, image::Read(image::kSystemUiRequest));

  // The lock covers the screen, script and element work; the sprites and the flag handling below
  // run after it is left.
  const bool locked = EnterUiLock(ctx);
  CallEntry<&ScreenManagerUpdate>(ctx, image::kScreenManagerUpdateEntry, image::Read(image::kScreenManager));
  CallEntry<&ScriptFrame>(ctx, image::kScriptFrameEntry, image::Read(image::kUiRootGlobal));
  // Both counts go back to zero before anything is drawn. The elements and then the sprites add to
  // this same quad list, so a reset placed any later would drop quads of the current frame.
  m.Write<uint32_t>(image::Read(image::kUiQuadListGlobal) + offsetof(UiQuadList, count), 0);
  m.Write<uint32_t>(image::Read(image::kFontPreparedCount), 0);
  DrawRootElements(ctx, image::Read(image::kElementTypeRegistry));
  if (locked) LeaveUiLock(ctx);

  const uint32_t sprites = image::Read(image::kUiSpritePoolGlobal);
  // Moving comes before drawing, so a sprite whose life runs out in this step is not drawn in this
  // frame.
  UpdateUiSprites(ctx, sprites, m.Read<float>(timer + offsetof(UiFrameTimer, frameStep)));
  DrawUiSprites(ctx, sprites);

  // Filler for event values that carry nothing.
  const float reset = image::Read(m, image::kClearedFieldFloat);
  const uint32_t manager = image::Read(image::kScreenManager);
  UiFrameFlags* f = m.View<UiFrameFlags>(flags);
  const uint32_t job = image::Read(image::kGame) + offsetof(core::Game, jobThread);
  // While the job thread is busy the flag stays set, so the sign-in change is tried again on the
  // next frame instead of being lost.
  if (f->signInChanged != 0 && core::ThreadRecordState(ctx, job) == core::kJobIdle) {
    // With a controller present the screens get an event; with none, a global script function is
    // called instead.
    if (f->anyController != 0) {
      CallEntry<&QueueUiEvent>(ctx, image::kQueueUiEventEntry, manager, image::kSignInEventName.address, reset, reset);
    } else {
      CallScriptGlobal(ctx, ScriptOwner::kScreen, image::Read(m, image::kSignInFunctionName), nullptr, {});
    }
    m.View<UiFrameFlags>(flags)->signInChanged = 0;
  }
  if (m.View<UiFrameFlags>(flags)->controllersChanged != 0) {
    // This reports pads that are absent now, not only the one that has just gone: with only pad 0
    // connected, pads 1, 2 and 3 each queue an event, with the pad number as the first value.
    for (uint32_t pad = 0; pad < 4; ++pad) {
      rex::StackScope state(ctx, kPadStateSize);
      // Only the return code matters here; the state itself is scratch and goes with the stack
      // scope.
      if (rex::Call<uint32_t>(ctx, console::addr::kSysInputGetState, pad, state.address()) == kPadNotConnected) {
        CallEntry<&QueueUiEvent>(ctx, image::kQueueUiEventEntry, manager, image::kPadRemovedEventName.address,
                                 float(pad), reset);
      }
    }
    m.View<UiFrameFlags>(flags)->controllersChanged = 0;
  }
  if (m.View<UiFrameFlags>(flags)->userChangeMask != 0) {
    // The script function runs before the event is queued. The mask is only tested against zero,
    // so neither call is told which user changed.
    CallScriptGlobal(ctx, ScriptOwner::kScreen, image::Read(m, image::kUserChangeFunctionName), nullptr, {});
    CallEntry<&QueueUiEvent>(ctx, image::kQueueUiEventEntry, manager, image::kUserChangedEventName.address, reset,
                             reset);
    m.View<UiFrameFlags>(flags)->userChangeMask = 0;
  }
}

void QueueUiEvent(rex::PPCContext& ctx, uint32_t manager, uint32_t name, float value1, float value2) {
  NoteOffMainThread(ctx, "QueueUiEvent");
  rex::Memory& m = *ctx.memory;
  const uint32_t count = m.Read<uint32_t>(manager + kScreenEventCount);
  // A full queue drops the new event without a sign to the caller and keeps the earlier ones.
  if (count >= kUiEventCapacity) return;
  UiEvent* e = m.View<UiEvent>(manager + count * sizeof(UiEvent));
  // The bounded copy: a name that does not fit (or none) leaves it empty.
  std::memset(e->name, 0, sizeof(e->name));
  if (name != 0) {
    const std::string text = m.ReadCString(name, sizeof(e->name));
    // The strict comparison leaves room for a terminating zero: a text exactly as long as the
    // field counts as too long.
    if (text.size() < sizeof(e->name)) std::memcpy(e->name, text.data(), text.size());
  }
  e->value1 = value1;
  e->value2 = value2;
  m.Write<uint32_t>(manager + kScreenEventCount, count + 1);
}

void CallGlobalScriptFunction(rex::PPCContext& ctx, uint32_t, uint32_t index) {
  // The table has five names; the callers pass 0 to 2.
  if (index >= image::kGlobalFunctionCount) return;
  const rex::Memory& m = *ctx.memory;
  // The table holds four-byte guest addresses of names, so index 2 is read at table + 8. A zero
  // entry means there is nothing to call.
  const uint32_t name = m.Read<uint32_t>(image::kGlobalFunctionTable + 4 * index);
  if (name == 0) return;
  CallScriptGlobal(ctx, ScriptOwner::kScreen, m.ReadCString(name, image::kGlobalFunctionNameSize), nullptr, {});
}
// Gives the font object its starting values in place. The list and maps are overwritten with empty
// ones, not released, so this has to run before the font is first used.
void TextObjectsStaticInit(rex::PPCContext& ctx, uint32_t text_objects) {
  rex::Memory& m = *ctx.memory;
  static constexpr uint8_t kFirstColour[4] = {218, 253, 254, 237};
  Font* font = m.View<Font>(text_objects);
  std::memcpy(font->baseColour[0], kFirstColour, 4);
  std::memcpy(font->textColour[0], kFirstColour, 4);
  font->glyphTexture.control = 0;
  const float zero = image::Read(m, image::kFontZero), one = image::Read(m, image::kFontOne);
  // An identity matrix, built from the image's own zero and one.
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t c = 0; c < 4; ++c) font->transform.m[r][c] = r == c ? one : zero;
  }
  for (TextLayoutNode& node : font->layoutNodes) std::memcpy(node.colours[0], kFirstColour, 4);
  font->styleRecords = 0;
  font->nodeList = TextNodeList{};
  font->wideFace.glyphMap = font->wideFace.kerningMap = FontMap{};
  for (FontFace& face : font->faces) face.glyphMap = face.kerningMap = FontMap{};
  // Comes last, so the reset works on fields that already have their starting values.
  CallEntry<&FontResetState>(ctx, image::kFontResetStateEntry, text_objects);
}

void TextTablesDestroy(rex::PPCContext& ctx, uint32_t text_objects) {
  rex::Memory& m = *ctx.memory;
  const uint32_t styles = m.View<Font>(text_objects)->styleRecords;
  // The address is cleared after the delete, so a second call finds zero and does not free the
  // records twice.
  if (styles != 0) {
    console::OperatorDeleteArray(ctx, styles);
    m.View<Font>(text_objects)->styleRecords = 0;
  }
  // Faces go from last to first. The test reads i before lowering it, so the body sees capacity -
  // 1 down to 0 and the unsigned index never wraps inside it.
  for (uint32_t i = kFontFaceCapacity; i-- > 0;) FontFaceMapsDestroy(ctx, FontFaceAddress(text_objects, i));
  FontFaceMapsDestroy(ctx, text_objects + kFontWideFaceOffset);
  CallEntry<&NodeListClear>(ctx, image::kNodeListClearEntry, text_objects + kFontNodeListOffset);
  // The glyph and kerning arrays stay: they live as long as the program.
}

// The entry constants must match those given to CallEntry: UiFrame, for one, reaches QueueUiEvent
// through kQueueUiEventEntry.
void RegisterUiServices(rex::FunctionTable& table) {
  RegisterEntry<&UiFrame>(table, image::kUiFrame);
  RegisterEntry<&UiRenderPassEntry>(table, image::kUiRenderPassEntryEntry);
  RegisterEntry<&QueueUiEvent>(table, image::kQueueUiEventEntry);
  RegisterEntry<&CallGlobalScriptFunction>(table, image::kCallGlobalScriptFunctionEntry);
  RegisterEntry<&RegisterElementTypes>(table, image::kRegisterElementTypesEntry);
  RegisterEntry<&ElementListsDestroy>(table, image::kElementListsDestroyEntry);
  RegisterEntry<&TextObjectsStaticInit>(table, image::kTextObjectsStaticInitEntry);
  RegisterEntry<&TextTablesDestroy>(table, image::kTextTablesDestroyEntry);
  RegisterEntry<&UiSpritePoolInit>(table, image::kUiSpritePoolInitEntry);
  RegisterEntry<&UiQuadListInit>(table, image::kUiQuadListInitEntry);
  RegisterUiScriptEntries(table);
  RegisterFontFile(table);
  RegisterTextLayoutEntries(table);
  RegisterUiConfigEntries(table);
  RegisterUiElementEntries(table);
  RegisterUiRenderEntries(table);
  RegisterUiScreenEntries(table);
}

}  // namespace zt::guest::ui
