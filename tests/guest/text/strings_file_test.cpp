// The strings file and the string pool: the parser's line rules over
// in-memory files, the loaders' paths, table and log line, a content pack's
// file appended through the catalogue loader, the pool's bound and the
// pool's lock against a load on another thread.
#include <atomic>
#include <chrono>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/sys/system.h"
#include "game/guest/core/catalogue_file.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/script_archive.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/data_file.h"
#include "game/guest/ui/strings_file.h"
#include "runtime/rex/kernel/critical_section.h"
#include "runtime/rex/logging.h"
#include "tests/guest/data_fixture.h"
#include "tools/strings_file_writer.h"

namespace zt::guest::testing {
namespace {

using ui::StringPoolRecord;

// Runs the strings parser and loaders over guest memory with a Lua state made for the test.
// Loading has two results that must agree: texts go into the pool record in file order, and a Lua
// table maps a key to its text's index there. Parse feeds the parser an in-memory file and a table
// of its own, while the loader tests write files to the game folder and read the global table. The
// pool's count is where the next text goes, so tests reset or clear it when they expect indices
// from 0.
class StringsFileTest : public DataTest {
 protected:
  // L() goes through the holder, so the Lua helpers below depend on this having built the holder's
  // stream and then the state.
  void SetUp() override {
    rex::RegisterLogCategory("core");
    script::HolderStreamConstruct(ctx(), holder() + 32);
    script::CreateScriptState(ctx(), holder());
    ASSERT_NE(L(), nullptr);
  }

  uint32_t holder() const { return image::Read(image::kScriptStateHolderGlobal); }
  lua_State* L() { return script::HolderState(ctx()); }
  // The loaders take the state as a guest address, while the Lua API calls in this fixture take
  // the host pointer from L().
  uint32_t state() { return script::GuestAddressOf(memory(), L()); }
  uint32_t pool() const { return image::Read(image::kStringPool); }
  StringPoolRecord* view() const { return memory().View<StringPoolRecord>(pool()); }

  // An open in-memory data file holding `bytes`.
  uint32_t MemoryFile(const std::vector<uint8_t>& bytes, bool fatal = false) {
    // The record is filled in by hand after DataFileInit, so nothing is opened on disk. The buffer
    // has one byte more than the content, which keeps the block non-empty for an empty vector;
    // size leaves that byte out.
    uint32_t file = Block(sizeof(ui::DataFile));
    ui::DataFileInit(ctx(), file, fatal);
    uint32_t buffer = Block(uint32_t(bytes.size()) + 1);
    memory().WriteBytes(buffer, bytes.data(), uint32_t(bytes.size()));
    ui::DataFile* f = memory().View<ui::DataFile>(file);
    f->open = 1;
    f->inMemory = 1;
    f->buffer = buffer;
    f->size = uint32_t(bytes.size());
    return file;
  }
  // Parses `text` (after the byte order mark) into the pool from the count
  // on and into a new table; the table's key -> index pairs.
  std::map<std::string, int> Parse(std::u16string_view text, bool fatal = false) {
    uint32_t file = MemoryFile(tools::StringsFileBytes(text), fatal);
    lua_createtable(L(), 0, 0);
    int top = lua_gettop(L());
    // The parser fills the table on top of the Lua stack and must leave the stack as deep as it
    // was, or TableAtTop would look at the wrong value.
    ui::ParseStringsFile(ctx(), pool(), state(), file);
    EXPECT_EQ(lua_gettop(L()), top);
    std::map<std::string, int> keys = TableAtTop();
    lua_settop(L(), top - 1);
    return keys;
  }
  // Answers an empty map when the top value is not a table, and leaves the stack as it found it.
  // Popping just the value keeps the key for the next lua_next. Keys must be strings: lua_tostring
  // changes a number key in place, which upsets the traversal.
  std::map<std::string, int> TableAtTop() {
    std::map<std::string, int> keys;
    if (!lua_istable(L(), -1)) return keys;
    lua_pushnil(L());
    while (lua_next(L(), -2) != 0) {
      keys[lua_tostring(L(), -2)] = int(lua_tonumber(L(), -1));
      lua_pop(L(), 1);
    }
    return keys;
  }
  std::map<std::string, int> GlobalTable() {
    lua_getfield(L(), LUA_GLOBALSINDEX, image::kStringKeyTableName.text.data());
    std::map<std::string, int> keys = TableAtTop();
    lua_pop(L(), 1);
    return keys;
  }
  std::u16string WideAt(uint32_t address) const {
    std::u16string text;
    for (; memory().Read<uint16_t>(address) != 0; address += 2) text += char16_t(memory().Read<uint16_t>(address));
    return text;
  }
  std::u16string Pooled(int32_t index) { return WideAt(ui::GetPooledString(ctx(), pool(), index)); }
  // Texts come in index order, so a position in this vector is the number the key table should
  // hold for that text.
  std::vector<std::u16string> PoolTexts() {
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < view()->count; ++i) texts.push_back(WideAt(view()->texts[i]));
    return texts;
  }
  void WriteStrings(const std::string& path, const std::vector<tools::StringsLine>& lines) {
    std::vector<uint8_t> bytes = tools::WriteStringsFile(lines);
    WriteGameFile(path, std::string(bytes.begin(), bytes.end()));
  }
  // WriteGameFile takes paths inside the game folder, so the six characters of the drive prefix
  // are cut: "game:\Strings\English.txt" becomes "Strings\English.txt".
  std::string MainPath(const std::string& language) {
    return tools::MainStringsFilePath(language).substr(std::string_view("game:\\").size());
  }

  std::string Logged() const {
    std::string text;
    for (const rex::LoggedLine& line : capture.lines()) text += line.message + "\n";
    return text;
  }

  // Collects from before SetUp to the test's end, so a count over its lines covers all the loads
  // made so far.
  rex::LogCapture capture;
};

// The parser skips one unit after a line's end, expecting the LF of a CR LF pair. With LF alone,
// "AB=1\nCD=2\n" loses the C and the second key becomes "D". A repeated key still stores both
// texts; just its index moves, from 0 to 1.
TEST_F(StringsFileTest, LinesAreReadAsTheFileGivesThem) {
  // The limits are 200 units for a key and 1000 for a value, so these run over by 50 and 200. The
  // Z line after them shows that the excess is skipped and not taken for a new line.
  const std::u16string long_key(250, u'K');
  const std::u16string long_value(1200, u'v');
  struct Case {
    const char* name;
    std::u16string text;
    std::map<std::string, int> keys;
    std::vector<std::u16string> texts;
  } cases[] = {
      {"spaces around the sign", u"TITLE = Main menu\r\n", {{"TITLE", 0}}, {u"Main menu"}},
      {"a key ends at its first space", u"MY KEY=x\r\n", {{"MY", 0}}, {u"x"}},
      {"a line may begin with a space", u" K=1\r\n", {{" K", 0}}, {u"1"}},
      {"signs and spaces in a value stay", u"K =  a = b \r\n", {{"K", 0}}, {u"a = b "}},
      {"an empty value", u"E=\r\nF=1\r\n", {{"E", 0}, {"F", 1}}, {u"", u"1"}},
      {"a long key and value are cut", long_key + u"=" + long_value + u"\r\nZ=z\r\n",
       {{std::string(200, 'K'), 0}, {"Z", 1}}, {std::u16string(1000, u'v'), u"z"}},
      {"an empty line ends the parse", u"A=1\r\n\r\nB=2\r\n", {{"A", 0}}, {u"1"}},
      {"a line without a sign ends the parse", u"A=1\r\nB\r\nC=3\r\n", {{"A", 0}}, {u"1"}},
      {"LF endings cost the next key a unit", u"AB=1\nCD=2\nEF=3\n", {{"AB", 0}, {"D", 1}, {"F", 2}},
       {u"1", u"2", u"3"}},
      {"a key twice maps to the later text", u"K=first\r\nK=second\r\n", {{"K", 1}}, {u"first", u"second"}},
      {"an unterminated last line is dropped", u"A=1\r\nB=2", {{"A", 0}}, {u"1"}},
      {"a file of the mark alone", u"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the count alone is enough to start at index 0 again, since Parse makes a new table
    // for each case.
    view()->count = 0;
    EXPECT_EQ(Parse(c.text), c.keys);
    EXPECT_EQ(PoolTexts(), c.texts);
  }
}

// The fatal flag turns a read past the end into an error. In a non-fatal file, such as the
// unterminated "B=2" case above, the cut line is just dropped.
TEST_F(StringsFileTest, ReadsPastTheEndAreFatalInAFatalFile) {
  // The sign as the last unit and a lone CR at the end both read past it.
  ExpectFatal([&] { Parse(u"A=1\r\nB=", true); });
  ExpectFatal([&] { Parse(u"A=1\r", true); });
}

TEST_F(StringsFileTest, PooledTextsOutOfRangeGiveTheDefaultAndMissingKeysTheFirstText) {
  WriteStrings(MainPath("English"), {{"FIRST", "one"}, {"SECOND", "two"}});
  ui::LoadStringsFile(ctx(), pool(), state());
  ASSERT_EQ(view()->count, 2u);
  EXPECT_EQ(GlobalTable(), (std::map<std::string, int>{{"FIRST", 0}, {"SECOND", 1}}));
  EXPECT_EQ(view()->scriptState, state());
  const std::u16string fallback = tools::Utf16(image::kStringsDefaultText.text);
  EXPECT_EQ(Pooled(1), u"two");
  EXPECT_EQ(Pooled(2), fallback);
  EXPECT_EQ(Pooled(-1), fallback);
  EXPECT_EQ(script::GetScriptTableNumber(ctx(), holder(), "SECOND"), 1);
  // The lookup answers 0 for an absent key. That is a valid index, so the first text appears and
  // not the default one.
  EXPECT_EQ(Pooled(script::GetScriptTableNumber(ctx(), holder(), "ABSENT")), u"one");
  EXPECT_TRUE(capture.Contains("[text] strings file game:\\Strings\\English.txt: 2 texts"));
  EXPECT_FALSE(capture.Contains("gives no texts"));

  // A cleared entry reads 0; a new load starts a new table.
  ui::StringPoolClear(ctx(), pool());
  EXPECT_EQ(ui::GetPooledString(ctx(), pool(), 0), 0u);
  WriteStrings(MainPath("English"), {{"OTHER", "x"}});
  ui::LoadStringsFile(ctx(), pool(), state());
  EXPECT_EQ(GlobalTable(), (std::map<std::string, int>{{"OTHER", 0}})) << Logged();

  // A file that gives no texts leaves the screens blank: warned of by name.
  ui::StringPoolClear(ctx(), pool());
  // The byte order mark and "junk" with CR LF in UTF-16: 2 + 6 x 2 = 14 bytes. The length is given
  // because the zero bytes would otherwise end the string at the first one. With no sign in the
  // line, the parse ends without a text.
  WriteGameFile(MainPath("English"), std::string("\xFF\xFEj\0u\0n\0k\0\r\0\n\0", 14));
  ui::LoadStringsFile(ctx(), pool(), state());
  EXPECT_TRUE(capture.Contains(
      "[text] strings file game:\\Strings\\English.txt gives no texts: the screens that show them stay blank"));
}

TEST_F(StringsFileTest, EachLanguageCodeLoadsItsFile) {
  // The language flag outlives this test, so it is put back before the missing-file check.
  const int32_t saved = FLAG_console_language.get();
  // Each file's one text is its own language's name, so the text at index 0 tells which file was
  // loaded.
  for (const std::string& language : tools::StringsLanguages()) WriteStrings(MainPath(language), {{"L", language}});
  const struct {
    int32_t code;
    const char* language;
  } cases[] = {{1, "English"}, {2, "English"}, {3, "German"}, {4, "French"},
               {5, "Spanish"}, {6, "Italian"}, {7, "English"}, {12, "English"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    FLAG_console_language.set(c.code);
    EXPECT_EQ(Text(ui::StringsFileLanguage(ctx())), c.language);
    ui::StringPoolClear(ctx(), pool());
    ui::LoadStringsFile(ctx(), pool(), state());
    EXPECT_EQ(Pooled(0), tools::Utf16(c.language));
  }
  FLAG_console_language.set(saved);
  // A missing main file is the damaged-disc error.
  std::filesystem::remove_all(game_folder.path() / "Strings");
  ExpectFatal([&] { ui::LoadStringsFile(ctx(), pool(), state()); });
}

TEST_F(StringsFileTest, APacksFileIsAppendedThroughTheCatalogueLoader) {
  WriteStrings(MainPath("English"), {{"SHARED", "main"}, {"MAIN_ONLY", "kept"}});
  // The main file goes first because its load starts a new key table, which the pack's load then
  // extends.
  ui::LoadStringsFile(ctx(), pool(), state());
  WriteGameFile("Dlc\\contents.txt", PackSection(4));
  WriteGameTexture("Dlc\\Unlock_firework_Icons.tga");
  WriteStrings("Dlc\\" + tools::PackStringsFileName("English", 4), {{"SHARED", "pack"}, {"PACK_ONLY", "new"}});
  ASSERT_NE(core::ParseCatalogueFile(ctx(), catalogue(), GuestString("game:\\Dlc\\")), 0u) << Logged();

  EXPECT_EQ(PoolTexts(), (std::vector<std::u16string>{u"main", u"kept", u"pack", u"new"}));
  // The pack's texts take indices 2 and 3 after the main file's two. SHARED moves from 0 to 2,
  // while "main" stays in the pool with no key leading to it.
  EXPECT_EQ(GlobalTable(), (std::map<std::string, int>{{"SHARED", 2}, {"MAIN_ONLY", 1}, {"PACK_ONLY", 3}}));
  EXPECT_EQ(view()->scriptState, state());
  EXPECT_TRUE(capture.Contains("[text] strings file game:\\Dlc\\Strings_English_4.ini: 2 texts"));

  // A pack without its language's file is the damaged-disc error.
  WriteGameFile("Dlc2\\contents.txt", PackSection(5));
  WriteGameTexture("Dlc2\\Unlock_firework_Icons.tga");
  // This pack has its contents file and texture like the first, so the strings file is the one
  // thing it lacks.
  ExpectFatal([&] { core::ParseCatalogueFile(ctx(), catalogue(), GuestString("game:\\Dlc2\\")); });
}

TEST_F(StringsFileTest, ThePoolStoresAThousandTextsAndMapsNoKeyPastThem) {
  std::u16string text;
  // Lines K0 to K1000 are one more than the pool's 1000 entries, so K1000 must be neither stored
  // nor mapped.
  for (int i = 0; i < 1001; ++i) text += tools::Utf16("K" + std::to_string(i) + "=v" + std::to_string(i) + "\r\n");
  const std::map<std::string, int> keys = Parse(text);
  EXPECT_EQ(view()->count, 1000u);
  EXPECT_EQ(keys.size(), 1000u);
  EXPECT_EQ(keys.count("K1000"), 0u);
  EXPECT_EQ(keys.at("K999"), 999);
  EXPECT_EQ(Pooled(999), u"v999");
  EXPECT_EQ(view()->scriptState, 0u);  // the word after the last entry stands
  // A lock count of -1 means that nobody holds the critical section: a parse that ran into the
  // bound has released it too.
  EXPECT_EQ(memory().View<rex::kernel::XRtlCriticalSection>(image::Read(image::kStringPoolLock))->lock_count, -1);
  // Appending to a full pool stores nothing; each parse says so once.
  size_t said = 0;
  Parse(u"MORE=x\r\nAND=y\r\n");
  for (const rex::LoggedLine& line : capture.lines()) said += line.message.find("not stored") != std::string::npos;
  // One notice from the 1001-line parse and one from this parse, although this one had two texts
  // refused.
  EXPECT_EQ(said, 2u);
  EXPECT_EQ(view()->count, 1000u);
}

TEST_F(StringsFileTest, APackLoadOnAnotherThreadHoldsThePoolsLock) {
  constexpr uint32_t kJob = 0x83F00000;
  WriteStrings(MainPath("English"), {{"A", "a"}});
  ui::LoadStringsFile(ctx(), pool(), state());
  WriteStrings("Dlc\\" + tools::PackStringsFileName("English", 3), {{"B", "b"}});
  const uint32_t pack = GuestString("3");
  const uint32_t root = GuestString("game:\\Dlc\\");
  const uint32_t lock = image::Read(image::kStringPoolLock);
  auto owner = [&] { return uint32_t(memory().View<rex::kernel::XRtlCriticalSection>(lock)->owning_thread); };
  std::atomic<bool> started{false}, done{false};
  std::atomic<uint32_t> owner_at_open{0};
  // The load prints while opening its file, which gives a point inside it at which to sample the
  // lock's owner. An unheld lock would read as 0 and fail the check at the end.
  Record(image::kGameDebugPrint, [&](rex::PPCContext&) {
    if (owner_at_open == 0) owner_at_open = owner();
  });
  // started is set before the load, so it shows that the thread runs, not that it has reached the
  // lock. The sleep below gives it time to get there.
  Record(kJob, "pack strings", [&](rex::PPCContext& c) {
    started = true;
    ui::LoadStringsFileForCatalogue(c, pool(), state(), pack, root);
    done = true;
  });

  // While this thread holds the lock the load touches nothing.
  rex::kernel::RtlEnterCriticalSection(memory(), lock);
  const uint32_t self = owner();
  const uint32_t thread = console::SysCreateThread(ctx(), 0, 0, kJob, 0, 0, 0);
  ASSERT_NE(thread, 0u);
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  // Had the load gone ahead without waiting, the print would have recorded this thread as the
  // owner, not 0.
  EXPECT_EQ(owner_at_open.load(), 0u);
  EXPECT_EQ(view()->count, 1u);
  rex::kernel::RtlLeaveCriticalSection(memory(), lock);

  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  // The job uses this test's locals by reference, so the thread must have ended before they go out
  // of scope.
  console::SysWaitForSingleObject(ctx(), thread, 0xFFFFFFFF);
  console::SysCloseHandle(ctx(), thread);
  EXPECT_NE(owner_at_open.load(), 0u);  // the loader's thread held it from the open on
  EXPECT_NE(owner_at_open.load(), self);
  EXPECT_EQ(PoolTexts(), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(GlobalTable(), (std::map<std::string, int>{{"A", 0}, {"B", 1}}));
  EXPECT_EQ(memory().View<rex::kernel::XRtlCriticalSection>(lock)->lock_count, -1);
}

}  // namespace
}  // namespace zt::guest::testing
