/*
 * Runs the Lua element module against elements laid out in guest memory, and checks the fields
 * written, the number of results and the guest entries reached. The test class builds a table of
 * element operations made of recorders, and answers look-ups by id from a map that MakeElement
 * fills, so an element must be made before a script names it. Recorders write to a shared log,
 * which tests clear where a count must cover one case only. Tests that need an entry's arguments
 * or its result install a recorder of their own.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "game/guest/core/first_notice.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/logging.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace ui;

constexpr uint32_t kVirtualBase = 0x84100000;  // the test's element operations
constexpr uint32_t kElementBytes = 800;

class ElementBindingsTest : public ScriptTest {
 protected:
  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
    vtable_ = Block(64);
    // Every slot holds an address of its own, so a call through slot n reaches the recorder named
    // "slot n". Slot 9 lies at vtable_ + 36 and holds kVirtualBase + 0x24.
    for (uint32_t slot = 0; slot < 12; ++slot) {
      memory().Write<uint32_t>(vtable_ + 4 * slot, kVirtualBase + 4 * slot);
      Record(kVirtualBase + 4 * slot, "slot " + std::to_string(slot), [this, slot](rex::PPCContext& c) {
        // The casts sign-extend -77 over the 64-bit register. The arguments are saved after r3 is
        // set, so for slots 9 and 11 the first saved value is the result and not the element.
        if (slot == 9) c.r[3] = uint64_t(int64_t(-77));
        if (slot == 11) c.r[3] = 1;
        last_slot_args_ = {uint32_t(c.r[3]), uint32_t(c.r[4]), uint32_t(c.r[5])};
      });
    }
    // The id arrives in r4 as a signed 32-bit number. An id not in the map gives address 0, which
    // the bindings must take as a missing element.
    Record(image::kFindElementByIdEntry, [this](rex::PPCContext& c) {
      auto it = elements_.find(int32_t(c.r[4]));
      c.r[3] = it == elements_.end() ? 0 : it->second;
    });
  }

  // Writes only the operations, id and type; a test sets the other fields it relies on. A second
  // element with the same id takes the first one's place in look-ups.
  uint32_t MakeElement(int32_t id, int32_t type) {
    uint32_t e = Block(kElementBytes);
    memory().Write<uint32_t>(e + kElementVtable, vtable_);
    memory().Write<int32_t>(e + kElementId, id);
    memory().Write<int32_t>(e + kElementType, type);
    elements_[id] = e;
    return e;
  }

  // Runs `call` (a binding call expression) and gives the number of its
  // results, -1 when the script failed.
  int Results(const std::string& call) {
    // select('#') also counts nil results, so a binding that returns nothing (0) is told from one
    // that returns a single nil (1).
    if (Run("results = select('#', " + call + ")") != 0) return -1;
    return int(Number("results"));
  }

  float F(uint32_t a) { return memory().Read<float>(a); }
  // A 16-bit text of units below 0x100, as 8-bit characters.
  std::string WideText(uint32_t a) {
    std::string text;
    for (uint16_t u; (u = memory().Read<uint16_t>(a)) != 0; a += 2) text.push_back(u < 0x100 ? char(u) : '?');
    return text;
  }
  // The tests see bit 1 set for position and size, 4 for colour and 8 for the UV parameters.
  uint8_t Changed(uint32_t e) { return memory().Read<uint8_t>(e + kElementChangeMask); }

  uint32_t vtable_ = 0;
  std::map<int32_t, uint32_t> elements_;
  std::vector<uint32_t> last_slot_args_;
};

TEST_F(ElementBindingsTest, WrongArgumentsOrAMissingElementDoNothingAndReturnNothing) {
  uint32_t e = MakeElement(5, 1);
  // Visible starts at 1 because the calls that could reach this field wrongly include one that
  // asks for false with the id as the string '5', which Lua's own number conversion would accept.
  memory().Write<uint8_t>(e + kElementVisible, 1);
  const char* calls[] = {
      "element.SetElementVisible(5, 1)",        "element.SetElementVisible('5', false)",
      "element.SetElementVisible(6, false)",    "element.GetElementFlag(6)",
      "element.SetElementVector3(5, 1)",        "element.SetElementVector2(5, '1', 2)",
      "element.SetElementText(5, {})",          "element.SetElementColour(5, 7)",
      "element.ReadElementParams(5, 0, 'x')",   "element.ReadElementStyle(5)",
      "element.GetElementState(5)",             "element.SetElementState(5, 1)",
      "element.SetElementStateFlag(5, 1, 1)",   "element.ElementTest(5, '0')",
      "element.DrawString({}, 1, 2)",           "element.DrawPooledText(1, 2, 3)",
      "element.DrawTextById(true, 1, 2)",       "element.CreateElement(5)",
  };
  for (const char* call : calls) {
    capture.Clear();
    // 0 and not -1: a wrong argument is passed over quietly and raises no script error.
    EXPECT_EQ(Results(call), 0) << call << " " << last_error;
    EXPECT_FALSE(capture.Contains("[script] error")) << call;
  }
  EXPECT_EQ(memory().Read<uint8_t>(e + kElementVisible), 1);
  EXPECT_EQ(Changed(e), 0);
  // Slot 9 gives an element's state. Element 5 exists but has type 1, which holds no state, so the
  // operation must not be called.
  EXPECT_EQ(log.count("slot 9"), 0u);
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ElementBindingsTest, VectorsSetFloatsWithTheDefaultAndMarkTheGeometry) {
  uint32_t e = MakeElement(3, 0);
  const float def = image::Read(memory(), image::kElementDefaultFloat);
  // A third number that is missing or is not a number, such as 'six', gives the default float.
  // SetElementVector2 ignores its extra 9 and writes the default there too.
  const struct {
    const char* call;
    uint32_t field;
    float x, y, z;
  } cases[] = {
      {"element.SetElementVector3(3, 1.5, -2, 7)", kElementPosition, 1.5f, -2.0f, 7.0f},
      {"element.SetElementVector3(3, 0.1, 2)", kElementPosition, 0.1f, 2.0f, def},
      {"element.SetElementVector3(3, 4, 5, 'six')", kElementPosition, 4.0f, 5.0f, def},
      {"element.SetElementVector2(3, 640, 480, 9)", kElementSize, 640.0f, 480.0f, def},
  };
  for (const auto& c : cases) {
    // 99 is neither the default nor a value of the cases, so a third float left unwritten would
    // show.
    memory().Write<float>(e + c.field + 8, 99.0f);
    // The mask starts with an unrelated bit: 0x10 | 0x01 gives 0x11, which shows that the binding
    // adds its bit and keeps the others.
    memory().Write<uint8_t>(e + kElementChangeMask, 0x10);
    EXPECT_EQ(Results(c.call), 0) << c.call;
    EXPECT_EQ(F(e + c.field), c.x) << c.call;
    EXPECT_EQ(F(e + c.field + 4), c.y) << c.call;
    EXPECT_EQ(F(e + c.field + 8), c.z) << c.call;
    EXPECT_EQ(Changed(e), 0x11) << c.call;
  }
}

TEST_F(ElementBindingsTest, TextGoesToSweepTextElementsOnly) {
  uint32_t sweep = MakeElement(1, 1);
  uint32_t other = MakeElement(2, 4);
  // One character too many: 47 characters and their zero fill 48 bytes. A longer id is not cut but
  // stored as empty, still with index -1.
  const std::string long_text(48, 'x');
  // A string is stored as the id with index -1; a number is stored as the index, cut toward zero
  // (12.9 gives 12), with an empty id. The last case has another element type and must keep both
  // old values.
  const struct {
    std::string call;
    uint32_t element;
    int32_t index;
    std::string id;
  } cases[] = {
      {"element.SetElementText(1, 'TITLE')", sweep, -1, "TITLE"},
      {"element.SetElementText(1, 12.9)", sweep, 12, ""},
      {"element.SetElementText(1, '" + std::string(47, 'y') + "')", sweep, -1, std::string(47, 'y')},
      {"element.SetElementText(1, '" + long_text + "')", sweep, -1, ""},
      {"element.SetElementText(2, 'NOT')", other, 0x55555555, "keep"},
  };
  for (const auto& c : cases) {
    memory().Write<int32_t>(c.element + kSweepTextIndex, 0x55555555);
    memory().WriteCString(c.element + kSweepTextId, "keep");
    EXPECT_EQ(Results(c.call), 0) << c.call;
    EXPECT_EQ(memory().Read<int32_t>(c.element + kSweepTextIndex), c.index) << c.call;
    EXPECT_EQ(Text(c.element + kSweepTextId), c.id) << c.call;
  }
}

TEST_F(ElementBindingsTest, StateAndFlagsGoThroughTheElementsOperations) {
  MakeElement(2, 2);
  MakeElement(6, 6);
  MakeElement(1, 1);
  // Types 2 and 6 hold a state. The result has to be read as signed for -77 to reach the script.
  EXPECT_EQ(Run("a = element.GetElementState(2); b = element.GetElementState(6)"), 0);
  EXPECT_EQ(Number("a"), -77);
  EXPECT_EQ(Number("b"), -77);
  EXPECT_EQ(Results("element.GetElementState(1)"), 0);  // not a valued type
  // 3000000000 is above the largest signed 32-bit number, 2147483647, and saturates to it where a
  // wrap would turn it negative.
  EXPECT_EQ(Results("element.SetElementState(6, 3000000000)"), 0);
  EXPECT_EQ(int32_t(last_slot_args_[1]), INT32_MAX);
  // The number is cut toward zero, -4.5 to -4, and the boolean is passed as 1.
  EXPECT_EQ(Results("element.SetElementStateFlag(2, -4.5, true)"), 0);
  EXPECT_EQ(int32_t(last_slot_args_[1]), -4);
  EXPECT_EQ(last_slot_args_[2], 1u);
  // Cleared so that the counts below cover only the calls that follow; the earlier calls on
  // elements 2 and 6 went through the operations too.
  log.Clear();
  EXPECT_EQ(Results("element.SetElementState(1, 3)"), 0);
  EXPECT_EQ(log.count("slot 8"), 0u);

  EXPECT_EQ(Run("assert(element.GetElementFlag(1) == true)"), 0) << last_error;
  EXPECT_EQ(Results("element.SetElementFlag(1, false)"), 0);
  EXPECT_EQ(log.count("slot 7"), 1u);
  EXPECT_EQ(last_slot_args_[1], 0u);
  // Visibility is checked as a field of the element, where the flag above was checked as a call of
  // slot 7.
  EXPECT_EQ(Results("element.SetElementVisible(1, false)"), 0);
  EXPECT_EQ(memory().Read<uint8_t>(elements_[1] + kElementVisible), 0);
}

TEST_F(ElementBindingsTest, CreateElementMakesRegisteredTypesOnly) {
  uint32_t made = 0;
  std::vector<int32_t> added;
  // Answers with whatever `made` holds at the time of the call, so the test can switch from a
  // created element to none.
  Record(image::kAddElementToRootEntry, [&](rex::PPCContext& c) {
    added.push_back(int32_t(c.r[4]));
    c.r[3] = made;
  });
  std::vector<int32_t> configured;
  Record(image::kConfigureElementFromTableEntry, [&](rex::PPCContext& c) {
    configured.push_back(int32_t(c.r[5]));
    // r4 carries the guest's handle of the Lua state; StateAt turns it into the host pointer,
    // through which the stack can be inspected during the call.
    lua_State* S = script::StateAt(memory(), uint32_t(c.r[4]));
    EXPECT_EQ(lua_type(S, -1), LUA_TTABLE);  // the description on top
  });
  const double fallback = double(int32_t(image::Read(memory(), image::kElementFallbackNumber)));
  // The script gets this element's id, 41, back from CreateElement.
  made = MakeElement(41, 3);
  // Types 12 and below are taken, 13, -1 and a missing type are not: these give the fallback
  // number and add nothing. 12.7 is cut to 12 and so still counts as registered.
  const struct {
    const char* table;
    double id;
    bool adds;
  } cases[] = {
      {"{type = 3, x = 1}, 'extra'", 41, true},
      {"{x = 1}", fallback, false},
      {"{type = 13}", fallback, false},
      {"{type = -1}", fallback, false},
      {"{type = 12.7}", 41, true},
  };
  for (const auto& c : cases) {
    added.clear();
    log.Clear();
    EXPECT_EQ(Run(std::string("id = element.CreateElement(") + c.table + ")"), 0) << last_error;
    EXPECT_EQ(Number("id"), c.id) << c.table;
    EXPECT_EQ(added.empty(), !c.adds) << c.table;
    // Slot 2 is called once for an element that was added, and not at all when the type is
    // refused.
    EXPECT_EQ(log.count("slot 2"), c.adds ? 1u : 0u) << c.table;
  }
  // The configuring entry gets the type from the description: the second call passes 12 although
  // element 41 itself is of type 3.
  EXPECT_EQ(configured, (std::vector<int32_t>{3, 12}));
  made = 0;  // the type's creator makes nothing
  EXPECT_EQ(Run("id = element.CreateElement({type = 4})"), 0);
  EXPECT_EQ(Number("id"), fallback);
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ElementBindingsTest, ARaisingDescriptionTableFailsOnlyTheCallingScript) {
  Record(image::kAddElementToRootEntry);
  // The table is empty, so reading a field from it runs __index, which raises. The error comes up
  // while the description is read, before an element is added.
  EXPECT_NE(Run("element.CreateElement(setmetatable({}, {__index = function() error('bad table') end}))"), 0);
  EXPECT_NE(last_error.find("bad table"), std::string::npos) << last_error;
  EXPECT_EQ(log.count("AddElementToRoot"), 0u);
  EXPECT_EQ(lua_gettop(L()), 0);
  EXPECT_EQ(Run("assert(element.CreateElement({}) ~= nil)"), 0) << last_error;  // the state goes on
}

TEST_F(ElementBindingsTest, ParamsStyleAndColourReachTheReaders) {
  uint32_t e = MakeElement(9, 5);
  std::vector<uint32_t> records;
  Record(image::kReadElementParamsFromTableEntry, [&](rex::PPCContext& c) {
    records.push_back(uint32_t(c.r[3]));
    lua_State* S = script::StateAt(memory(), uint32_t(c.r[4]));
    // The reader takes the table from the top of the stack, so the binding must first drop
    // arguments after the third. The first call below passes five.
    EXPECT_EQ(lua_gettop(S), 3);
    EXPECT_EQ(lua_type(S, -1), LUA_TTABLE);
  });
  for (const char* call : {"element.ReadElementParams(9, 1, {}, 'extra', 5)", "element.ReadElementParams(9, 0, {})",
                           "element.ReadElementParams(9, 2, {})", "element.ReadElementParams(9, 4294967296, {})"}) {
    EXPECT_EQ(Results(call), 0) << call;
  }
  // Four calls reach the reader three times: index 1 gives the second UV set, 0 the first, 2 is
  // out of range, and 4294967296 (2^32) wraps to 0 and gives the first again.
  EXPECT_EQ(records, (std::vector<uint32_t>{e + kElementUvSets + kElementUvSetSize, e + kElementUvSets,
                                            e + kElementUvSets}));
  EXPECT_EQ(Changed(e), 8);

  bool styled = false;
  Record(image::kReadElementStyleFromTableEntry, [&](rex::PPCContext& c) {
    // As with the parameters, the extra argument is dropped, which leaves the id and the table.
    styled = uint32_t(c.r[3]) == e && lua_gettop(script::StateAt(memory(), uint32_t(c.r[4]))) == 2;
  });
  EXPECT_EQ(Results("element.ReadElementStyle(9, {}, 1)"), 0);
  EXPECT_TRUE(styled);

  std::string colour;
  Record(image::kParseColourWrapperEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), e + kElementColours);
    colour = Text(uint32_t(c.r[4]));
  });
  EXPECT_EQ(Results("element.SetElementColour(9, '255 10 20 30')"), 0);
  EXPECT_EQ(colour, "255 10 20 30");
  // The colour's bit joins the one left by the parameters, 8 | 4 = 12; the style call in between
  // added none.
  EXPECT_EQ(Changed(e), 8 | 4);
}

TEST_F(ElementBindingsTest, SweepCallsActOnSlotsThatHoldAnEffect) {
  uint32_t e = MakeElement(1, 1);
  MakeElement(2, 3);
  memory().Write<uint32_t>(e + kSweepEffects, Block(16));  // slot 0 holds an effect, slot 1 none
  std::vector<std::string> calls;
  for (const image::Address* entry : {&image::kElementChildResetEntry, &image::kSweepTextSelectSweepEntry,
                                      &image::kElementChildFillEntry, &image::kElementChildIsDoneEntry}) {
    // `entry` is captured by value because it changes with each turn of the loop; the address
    // object it points to outlives the recorder.
    Record(*entry, [&calls, entry](rex::PPCContext& c) {
      calls.push_back(std::string(entry->role) + " " + std::to_string(int32_t(c.r[4])));
      c.r[3] = 1;
    });
  }
  // ElementCallA and ElementCallC need an effect in the slot, while ElementCallB passes on slot 1
  // although it is empty. The index wraps to 32 bits, so 4294967296 means slot 0, and -1 is
  // refused.
  const struct {
    const char* call;
    const char* reached;  // "" for none
  } cases[] = {
      {"element.ElementCallA(1, 0)", "ElementChildReset 0"},
      {"element.ElementCallA(1, 1)", ""},  // no effect in slot 1
      {"element.ElementCallA(1, 2)", ""},
      {"element.ElementCallB(1, 1)", "SweepTextSelectSweep 1"},
      {"element.ElementCallB(1, 4294967296)", "SweepTextSelectSweep 0"},
      {"element.ElementCallB(1, -1)", ""},
      {"element.ElementCallC(1, 0)", "ElementChildFill 0"},
      {"element.ElementCallC(1, 7)", ""},
      {"element.ElementCallC(2, 0)", ""},  // not a sweep text element
  };
  for (const auto& c : cases) {
    calls.clear();
    EXPECT_EQ(Results(c.call), 0) << c.call;
    EXPECT_EQ(calls, std::string(c.reached).empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.reached})
        << c.call;
  }
  // Slot 0 is true because the recorder of the is-done entry answers 1. An empty slot and an index
  // out of range both give false, but an element of another type gives no result at all.
  EXPECT_EQ(Run("t0 = element.ElementTest(1, 0); t1 = element.ElementTest(1, 1); t2 = element.ElementTest(1, 9)\n"
                "assert(t0 == true and t1 == false and t2 == false)\n"
                "assert(select('#', element.ElementTest(2, 0)) == 0)"),
            0)
      << last_error;
}

TEST_F(ElementBindingsTest, TheDrawsPassTheirArgumentsAndReturnTheDrawsFloat) {
  const float scale = image::Read(memory(), image::kElementTextScale);
  Record(image::kDrawTextVariantCEntry, [&](rex::PPCContext& c) {
    // Integer arguments saturate (1e20 to INT32_MAX) and are cut toward zero (3.9 to 3). The
    // floats travel in f1 and f2, followed by the text scale from the image in f3.
    EXPECT_EQ(int32_t(c.r[4]), INT32_MAX);
    EXPECT_EQ(int32_t(c.r[5]), 3);
    EXPECT_EQ(float(c.f[1]), 0.5f);
    EXPECT_EQ(float(c.f[2]), 300.0f);
    EXPECT_EQ(float(c.f[3]), scale);
    // f1 carries the first float argument in and the result out, so it is overwritten only after
    // the checks.
    c.f[1] = 3.0;
  });
  EXPECT_EQ(Run("r = element.DrawPooledText(1e20, 3.9, 0.5, 300)"), 0) << last_error;
  EXPECT_EQ(Number("r"), 3.0);

  std::vector<std::string> texts;
  // The draw measures 16-bit text: the 8-bit result widened unit by unit.
  Record(image::kDrawTextVariantAEntry, [&](rex::PPCContext& c) {
    texts.push_back(WideText(uint32_t(c.r[4])));
    c.f[1] = 2.5;
  });
  EXPECT_EQ(Run("a = element.DrawString(12, 1, 2); b = element.DrawString('" + std::string(80, 'z') + "', 1, 2)"),
            0)
      << last_error;
  EXPECT_EQ(Number("a"), 2.5);
  // A number is drawn as its text, and a string of 80 characters is cut to 63, which with the zero
  // makes 64 units.
  EXPECT_EQ(texts, (std::vector<std::string>{"12", std::string(63, 'z')}));

  uint32_t handle = 0;
  Record(image::kLookupTextEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(Text(uint32_t(c.r[4])), "MENU_TITLE");
    // A recognisable address inside the text records: the next recorder checks that this same
    // address is handed on as the value for the format.
    c.r[3] = image::Read(image::kTextRecords) + 256;
  });
  Record(image::kFontPrepareTextEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(WideText(uint32_t(c.r[4])), "%s");  // a 16-bit format
    EXPECT_EQ(uint32_t(c.r[5]), image::Read(image::kTextRecords) + 256);
    c.r[3] = 0x4242;
  });
  Record(image::kDrawTextVariantBEntry, [&](rex::PPCContext& c) {
    handle = uint32_t(c.r[4]);
    c.f[1] = 1.0;
  });
  EXPECT_EQ(Run("c = element.DrawTextById('MENU_TITLE', 2, 3)"), 0) << last_error;
  // A string id goes through look-up and preparation, and the prepared handle is drawn. The number
  // below skips both steps and is itself the handle, 17.
  EXPECT_EQ(handle, 0x4242u);
  EXPECT_EQ(Run("c = element.DrawTextById(17, 2, 3)"), 0) << last_error;
  EXPECT_EQ(handle, 17u);
  EXPECT_EQ(Number("c"), 1.0);
}

TEST_F(ElementBindingsTest, AStyleOutsideTheFontsFacesDrawsNothingGivesZeroAndIsWarnedOfOnce) {
  // Notices are given once for each binding and style, so those given by an earlier test in the
  // same process would keep back the ones counted here.
  core::ResetFirstNotices();
  rex::LogCapture capture;
  // With every entry recorded, an empty log proves that none of them was reached.
  RecordAll({&image::kDrawTextVariantAEntry, &image::kDrawTextVariantBEntry, &image::kDrawTextVariantCEntry,
             &image::kLookupTextEntry, &image::kFontPrepareTextEntry});
  const char* calls[] = {
      "element.DrawPooledText(1, 12, 2, 3)", "element.DrawPooledText(1, -1, 2, 3)",
      "element.DrawTextById(5, 12, 3)",      "element.DrawTextById('MENU_TITLE', 1e20, 3)",
      "element.DrawString('x', -1e20, 2)",   "element.DrawString('x', 12, 2)",
      "element.DrawString('y', 12, 2)",
  };
  for (const char* call : calls) {
    EXPECT_EQ(Run(std::string("w = ") + call), 0) << call << " " << last_error;
    // The script still gets a number, 0, so its arithmetic with the drawn width goes on.
    EXPECT_EQ(Number("w"), 0.0) << call;
  }
  EXPECT_EQ(log.calls(), std::vector<std::string>{});  // no draw, look-up or prepared text
  std::vector<std::string> warned;
  for (const rex::LoggedLine& line : capture.lines()) {
    if (line.message.find("outside the font's styles 0 to 11") != std::string::npos) warned.push_back(line.message);
  }
  // Style 12 is counted three times, once for each binding that got it; the changed text 'y' does
  // not make the last call a new case. 1e20 and -1e20 are reported as the saturated 32-bit limits.
  ASSERT_EQ(warned.size(), 6u);  // the repeated DrawString style 12 once
  EXPECT_EQ(warned[0], "[ui] element.DrawPooledText was given style 12, outside the font's styles 0 to 11: nothing is drawn");
  EXPECT_NE(warned[3].find("element.DrawTextById was given style 2147483647"), std::string::npos);
  EXPECT_NE(warned[4].find("element.DrawString was given style -2147483648"), std::string::npos);

  // The last style still draws.
  Record(image::kDrawTextVariantCEntry, [&](rex::PPCContext& c) { c.f[1] = 2.0; });
  EXPECT_EQ(Run("w = element.DrawPooledText(1, 11, 2, 3)"), 0) << last_error;
  EXPECT_EQ(Number("w"), 2.0);
}

}  // namespace
}  // namespace zt::guest::testing
