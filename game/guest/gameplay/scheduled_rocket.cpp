/*
 * Builds, resets and destroys scheduled rockets, and lays the class tables their virtual calls go
 * through. CreateScheduledRocket turns a request into one record with three chained windows, for
 * catch, press and miss, whose children are the actions of that outcome, and appends it to the
 * owner's list. The helpers above it allocate zeroed nodes, so they write only the fields that
 * matter. Destruction runs down the same tree: the rocket destroys its windows, and a window
 * destroys its children. The class tables must be laid and the functions registered before a
 * rocket is used, because construction and virtual calls go through table addresses.
 */
#include "game/guest/gameplay/scheduled_rocket.h"

#include <utility>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/rocket_update.h"
#include "game/guest/gameplay/scores.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::gameplay {
namespace {

uint32_t NewNode(rex::PPCContext& ctx, NodeClass c, uint32_t owner) {
  uint32_t node = console::OperatorNew(ctx, kNodeSizes[c]);
  // Zeroing leaves next and firstChild at 0, which ends the lists correctly even if the caller
  // links nothing.
  ctx.memory->Fill(node, 0, kNodeSizes[c]);
  PlayNode* n = ctx.memory->View<PlayNode>(node);
  n->classTable = NodeClassTable(c);
  n->owner = owner;
  return node;
}

// Links children through +8 in the order given.
class ChildList {
 public:
  explicit ChildList(rex::PPCContext& ctx) : ctx_(ctx) {}
  void Add(uint32_t node) {
    // The first node becomes the head; later ones hang on the previous node. With nothing added
    // first() answers 0, an empty child list.
    if (last_ == 0) {
      first_ = node;
    } else {
      ctx_.memory->View<PlayNode>(last_)->next = node;
    }
    last_ = node;
  }
  uint32_t first() const { return first_; }

 private:
  rex::PPCContext& ctx_;
  uint32_t first_ = 0;
  uint32_t last_ = 0;
};

// The factory uses state 0 for the catch window and state 2 for the miss window.
uint32_t NewFlightWindow(rex::PPCContext& ctx, uint32_t owner, int32_t button, int32_t state, float start,
                         float end) {
  uint32_t w = NewNode(ctx, kFlightWindowClass, owner);
  FlightWindow* f = ctx.memory->View<FlightWindow>(w);
  f->playerMatch = 0;
  f->buttonValue = button;
  f->flightState = state;
  f->start = start;
  f->end = end;
  return w;
}

uint32_t NewFirework(rex::PPCContext& ctx, uint32_t owner, int32_t kind, int32_t button, int32_t burst, float scale,
                     uint8_t unlock) {
  uint32_t a = NewNode(ctx, kFireworkActionClass, owner);
  FireworkAction* f = ctx.memory->View<FireworkAction>(a);
  f->effectKind = kind;
  f->buttonValue = button;
  f->burstValue = burst;
  f->burstScale = scale;
  f->unlock = unlock;
  return a;
}

uint32_t NewHitStats(rex::PPCContext& ctx, uint32_t owner) {
  uint32_t a = NewNode(ctx, kHitStatsActionClass, owner);
  ctx.memory->View<HitStatsAction>(a)->baseCount = 1;
  return a;
}

// The factory passes mode 0 for a catch, 1 for a miss and 2 for the extra sound asked for by flag
// 4.
uint32_t NewHitSound(rex::PPCContext& ctx, uint32_t owner, int32_t mode, int32_t kind) {
  uint32_t a = NewNode(ctx, kHitSoundActionClass, owner);
  HitSoundAction* h = ctx.memory->View<HitSoundAction>(a);
  h->mode = mode;
  h->effectKind = kind;
  return a;
}

uint32_t NewZoom(rex::PPCContext& ctx, uint32_t owner, float zoom) {
  uint32_t a = NewNode(ctx, kZoomActionClass, owner);
  ctx.memory->View<ZoomAction>(a)->zoom = zoom;
  return a;
}

// Each even button value from 0 to 6 gets its own bit, so button 6 gives 8. Other values give 0, a
// mask without a button.
uint32_t ButtonMask(int32_t button) {
  switch (button) {
    case 0: return 1;
    case 2: return 2;
    case 4: return 4;
    case 6: return 8;
    default: return 0;
  }
}

}  // namespace

uint32_t ScheduledRocketConstruct(rex::PPCContext& ctx, uint32_t record, uint32_t owner, uint32_t setup_word) {
  const rex::Memory& m = *ctx.memory;
  const float rest = Rest(m);
  const float one = One(m);
  // The fill also clears next, nodes, launched and missReported, so the record starts unlinked,
  // without a tree and ready to launch.
  m.Fill(record, 0, sizeof(ScheduledRocket));
  ScheduledRocket* r = m.View<ScheduledRocket>(record);
  r->classTable = image::Read(image::kScheduledRocketClassTable);
  r->setupWord = setup_word;
  r->owner = owner;
  r->launchTime = rest;
  r->start = {rest, rest, rest};
  r->target = {rest, rest, rest};
  r->flightDuration = rest;
  r->value76 = rest;
  // -1 stands for not set in these four fields. UpdateScheduledRocket spawns nothing for a
  // candidate of -1, so the factory must replace it.
  r->unlockCandidate = -1;
  r->buttonValue = -1;
  r->launchNumber = -1;
  r->player = -1;
  r->buttonMask = 0;
  r->dueTime = one;
  r->value88 = one;
  r->word80 = image::Read(m, image::kRocketRawWord);
  return record;
}

void CreateScheduledRocket(rex::PPCContext& ctx, const RocketRequest& q) {
  const rex::Memory& m = *ctx.memory;
  const float w = image::Read(m, image::kFlightTime) * image::Read(m, image::kPlayHalf);
  uint32_t tail = 0;
  // Finds the last rocket so that the new one goes at the end; the list therefore keeps the order
  // of creation. The walk covers the owner's whole list for every rocket made.
  for (uint32_t a = m.View<PlayHolder>(q.owner)->firstRocket; a != 0; a = m.View<ScheduledRocket>(a)->next) tail = a;
  // Refused before the first allocation, so a wrong kind leaves neither memory nor a list entry
  // behind.
  if (!IsRocketKind(q.effectKind)) {
    DebugText(ctx, image::kRocketKindRefused);
    return;
  }
  const uint32_t rocket = console::OperatorNew(ctx, sizeof(ScheduledRocket));
  rex::Call<uint32_t>(ctx, image::Read(image::kScheduledRocketConstruct), rocket, q.owner,
                      m.Read<uint32_t>(image::Read(image::kRocketConstructionGlobal)));
  {
    ScheduledRocket* r = m.View<ScheduledRocket>(rocket);
    for (uint32_t i = 0; i < 3; ++i) {
      // The coordinates are copied as raw words, which keeps their bits unchanged.
      m.Write<uint32_t>(rocket + offsetof(ScheduledRocket, start) + 4 * i, m.Read<uint32_t>(q.start + 4 * i));
      m.Write<uint32_t>(rocket + offsetof(ScheduledRocket, target) + 4 * i, m.Read<uint32_t>(q.target + 4 * i));
    }
    // The rocket must leave one flight before the hit: a hit at 12 with a flight of 2 launches at
    // 10. A dueOffset of 0.5 makes the miss due at 12.5.
    r->launchTime = q.hitTime - q.flightDuration;
    r->flightDuration = q.flightDuration;
    // Keeps bit 0 only, so the candidate is 0 or 1, the two values UpdateScheduledRocket launches
    // with.
    r->unlockCandidate = q.flags & 1;
    r->buttonValue = q.buttonValue;
    r->player = q.player;
    r->musicPass = q.musicPass;
    r->buttonMask = ButtonMask(q.buttonValue);
    r->dueTime = q.hitTime + q.dueOffset;
  }
  const core::GameSetup* setup = SetupView(m);
  const int32_t variant = setup->singlePlayerVariant;
  const float rest = Rest(m);
  const float far = image::Read(m, image::kPlayFarTime);
  // The window lies w to each side of the hit time: a hit at 12 with w of 0.4 gives 11.6 to 12.4.
  // In the one-player variant below it runs from rest to the far time instead, so the moment of
  // the press hardly matters.
  float start = q.hitTime - w;
  float end = q.hitTime + w;
  if (setup->playerCount == 1 && variant == 3) {
    start = rest;
    end = far;
  }

  // The catch path.
  const uint32_t catch_window = NewFlightWindow(ctx, q.owner, q.buttonValue, 0, start, end);
  {
    // Settled once, at creation, and without the running average that UpdateScheduledRocket also
    // asks for at launch. The table call is made only if the flag and the variant allow an unlock.
    uint8_t unlock = (q.flags & 1) != 0 && variant == 0 &&
                     CallEntry<&IsFireworkUnlocked>(ctx, image::kIsFireworkUnlocked, image::Read(image::kGame)) == 0;
    ChildList children(ctx);
    children.Add(NewFirework(ctx, q.owner, q.effectKind, q.buttonValue, q.burstValue,
                             image::Read(m, image::kPlayK06EC), unlock));
    uint32_t score = NewNode(ctx, kScoreActionClass, q.owner);
    ScoreAction* s = m.View<ScoreAction>(score);
    s->word12 = 0;
    s->word16 = 1;
    s->word20 = image::Read(m, image::kScoreActionWord);
    children.Add(score);
    children.Add(NewHitStats(ctx, q.owner));
    children.Add(NewNode(ctx, kSpeedActionClass, q.owner));
    children.Add(NewHitSound(ctx, q.owner, 0, q.effectKind));
    // A zoomValue of -1 adds no zoom action, -2 zooms to the far value, and other values are used
    // as they are.
    if (q.zoomValue != -1) children.Add(NewZoom(ctx, q.owner, q.zoomValue == -2 ? far : float(q.zoomValue)));
    if ((q.flags & 4) != 0) children.Add(NewHitSound(ctx, q.owner, 2, -1));
    if ((q.flags & 8) != 0) {
      uint32_t level = NewNode(ctx, kLevelActionClass, q.owner);
      m.View<LevelAction>(level)->level = One(m);
      children.Add(level);
    }
    // The list is attached after the last Add, when its head is known; until then the window has
    // no children.
    m.View<FlightWindow>(catch_window)->firstChild = children.first();
  }

  // The press window.
  const uint32_t press_window = NewNode(ctx, kPressWindowClass, q.owner);
  {
    // CatchPress looks for this child inside the press window. It carries the request's button,
    // and the window has the same start and end as the catch window, so both agree on when a press
    // counts.
    uint32_t button = NewNode(ctx, kButtonActionClass, q.owner);
    ButtonAction* b = m.View<ButtonAction>(button);
    b->playerMatch = 0;
    b->buttonValue = q.buttonValue;
    PressWindow* p = m.View<PressWindow>(press_window);
    p->firstChild = button;
    p->start = start;
    p->end = end;
  }

  // The miss path.
  const uint32_t miss_window = NewFlightWindow(ctx, q.owner, q.buttonValue, 2, rest, far);
  {
    ChildList children(ctx);
    // Variant 3 gets only this firework on a miss; statistics, speed, sound and zoom are added for
    // the other variants alone.
    children.Add(NewFirework(ctx, q.owner, variant == 3 ? 20 : 19, q.buttonValue, q.burstValue, One(m), 0));
    if (variant != 3) {
      children.Add(NewHitStats(ctx, q.owner));
      children.Add(NewNode(ctx, kMissStatsActionClass, q.owner));
      children.Add(NewNode(ctx, kSpeedActionClass, q.owner));
      children.Add(NewHitSound(ctx, q.owner, 1, q.effectKind));
      if (q.zoomValue != -1) children.Add(NewZoom(ctx, q.owner, float(q.zoomValue)));
    }
    m.View<FlightWindow>(miss_window)->firstChild = children.first();
  }

  // Chains the windows as catch, press, miss, and only then hands them to the rocket. Everything
  // that walks the nodes meets them in this order.
  m.View<FlightWindow>(catch_window)->node.next = press_window;
  m.View<PressWindow>(press_window)->node.next = miss_window;
  m.View<ScheduledRocket>(rocket)->nodes = catch_window;
  // The rocket joins the list last, when its tree is complete. A tail of 0 means the list was
  // empty, so it becomes the head.
  if (tail == 0) {
    m.View<PlayHolder>(q.owner)->firstRocket = rocket;
  } else {
    m.View<ScheduledRocket>(tail)->next = rocket;
  }
}

namespace {

// The factory's table function: the arguments where the console places
// them (see CallCreateScheduledRocket).
void CreateScheduledRocketEntry(rex::PPCContext& ctx, uint32_t owner, uint32_t start, uint32_t target,
                                uint32_t /*f1 shadow*/, uint32_t /*f2 shadow*/, uint32_t /*f3 shadow*/,
                                int32_t flags, int32_t effect_kind, float flight_duration, float hit_time,
                                float due_offset, int32_t button, int32_t burst, int32_t player, int32_t zoom,
                                uint32_t music_pass) {
  RocketRequest q;
  q.owner = owner;
  q.start = start;
  q.target = target;
  q.flightDuration = flight_duration;
  q.hitTime = hit_time;
  q.dueOffset = due_offset;
  q.flags = flags;
  q.effectKind = effect_kind;
  q.buttonValue = button;
  q.burstValue = burst;
  q.player = player;
  q.zoomValue = zoom;
  // Only the low byte is kept, to fit the record: an argument of 257 would become pass 1.
  q.musicPass = uint8_t(music_pass);
  CreateScheduledRocket(ctx, q);
}

// Each type number gets a function of its own, because a class table slot holds an address and not
// a value.
template <uint32_t Type>
uint32_t NodeGetType(rex::PPCContext&, uint32_t) {
  return Type;
}

template <size_t... I>
void RegisterGetTypes(rex::FunctionTable& table, std::index_sequence<I...>) {
  (table.Register(image::Read(image::kNodeGetTypes) + 4 * I, &rex::Thunk<&NodeGetType<kNodeTypes[I]>>), ...);
}

}  // namespace

void CallCreateScheduledRocket(rex::PPCContext& ctx, const RocketRequest& q) {
  // The argument order must match the parameters of CreateScheduledRocketEntry, including the
  // three zeros that fill the shadow words.
  rex::Call(ctx, image::Read(image::kCreateScheduledRocket), q.owner, q.start, q.target, 0u, 0u, 0u, q.flags,
            q.effectKind, q.flightDuration, q.hitTime, q.dueOffset, q.buttonValue, q.burstValue, q.player,
            q.zoomValue, uint32_t(q.musicPass));
}

void PlayNodeDestroy(rex::PPCContext& ctx, uint32_t node, uint32_t flags) {
  // Bit 0 of flags decides whether the memory is freed; without it the node stays allocated.
  if ((flags & 1) != 0) console::OperatorDelete(ctx, node);
}

// Serves both window classes through the PressWindow view, so firstChild must lie at the same
// offset in FlightWindow. Each child is freed by its destructor, hence next is read first, and the
// node itself goes last.
void GroupNodeDestroy(rex::PPCContext& ctx, uint32_t node, uint32_t flags) {
  for (uint32_t child = ctx.memory->View<PressWindow>(node)->firstChild; child != 0;) {
    uint32_t next = ctx.memory->View<PlayNode>(child)->next;
    rex::CallVirtual(ctx, child, kNodeDestroySlot, 1u);
    child = next;
  }
  ctx.memory->View<PressWindow>(node)->firstChild = 0;
  PlayNodeDestroy(ctx, node, flags);
}

// Does not unlink the rocket from its holder's list; DestroyScheduledRockets walks that list and
// clears the head itself.
void ScheduledRocketDestroy(rex::PPCContext& ctx, uint32_t rocket, uint32_t flags) {
  for (uint32_t node = ctx.memory->View<ScheduledRocket>(rocket)->nodes; node != 0;) {
    uint32_t next = ctx.memory->View<PlayNode>(node)->next;
    rex::CallVirtual(ctx, node, kNodeDestroySlot, 1u);
    node = next;
  }
  ctx.memory->View<ScheduledRocket>(rocket)->nodes = 0;
  if ((flags & 1) != 0) console::OperatorDelete(ctx, rocket);
}

void ScheduledRocketReset(rex::PPCContext& ctx, uint32_t rocket) {
  ScheduledRocket* r = ctx.memory->View<ScheduledRocket>(rocket);
  // Clearing both flags lets the rocket launch and report a miss again; its times and nodes stay,
  // so a seek needs no rebuild.
  r->launched = 0;
  r->missReported = 0;
}

void RegisterScheduledRocketFunctions(rex::FunctionTable& table) {
  RegisterEntry<&ScheduledRocketConstruct>(table, image::kScheduledRocketConstruct);
  RegisterEntry<&CreateScheduledRocketEntry>(table, image::kCreateScheduledRocket);
  RegisterEntry<&ScheduledRocketDestroy>(table, image::kScheduledRocketDestroy);
  RegisterEntry<&ScheduledRocketReset>(table, image::kScheduledRocketReset);
  RegisterEntry<&PlayNodeDestroy>(table, image::kPlayNodeDestroy);
  RegisterEntry<&GroupNodeDestroy>(table, image::kGroupNodeDestroy);
  RegisterGetTypes(table, std::make_index_sequence<kNodeClassCount>{});
}

void LayGameplayClassTables(const rex::Memory& m) {
  const uint32_t rocket = image::Read(image::kScheduledRocketClassTable);
  // The order is the slot order that virtual calls rely on: destroy, reset, update, catch, judge.
  // Moving an entry would send calls to the wrong function.
  const uint32_t slots[] = {image::Read(image::kScheduledRocketDestroy), image::Read(image::kScheduledRocketReset),
                            image::Read(image::kUpdateScheduledRocket), image::Read(image::kCatchPress),
                            image::Read(image::kJudgeHit)};
  for (uint32_t i = 0; i < 5; ++i) m.Write<uint32_t>(rocket + 4 * i, slots[i]);
  for (uint32_t c = 0; c < kNodeClassCount; ++c) {
    // Only the two window classes own children, so they alone need the destructor that frees a
    // child list; with the plain one their actions would leak.
    const bool window = c == kPressWindowClass || c == kFlightWindowClass;
    const uint32_t t = NodeClassTable(NodeClass(c));
    m.Write<uint32_t>(t, image::Read(window ? image::kGroupNodeDestroy : image::kPlayNodeDestroy));
    // Class 3, for example, gets the base address plus 12, where RegisterGetTypes placed its
    // getter.
    m.Write<uint32_t>(t + 4, image::Read(image::kNodeGetTypes) + 4 * c);
  }
}

}  // namespace zt::guest::gameplay
