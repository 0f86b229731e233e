// The ini reader's strict rules: what a line is, how keys, values and
// sections are taken, which lines end the load, and the typed look-ups.
#include <string>
#include <utility>
#include <vector>

#include "console/crt/platform_string.h"
#include "game/guest/core/ini_file.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace std::string_literals;
using core::IniFile;
using core::IniPair;
using core::IniSection;

// A loaded file as text: "[name]k=v;k=v" per section.
using Dump = std::vector<std::string>;

// Each test has one ini record in guest memory, initialised before the body and destroyed after
// it. Loads within a test reuse that record.
class IniTest : public DataTest {
 protected:
  IniTest() : ini(Block(sizeof(IniFile))) { core::IniFileInit(ctx(), ini); }
  ~IniTest() override { core::IniFileDestroy(ctx(), ini); }

  // Follows the guest's linked lists from firstSection and firstPair until a link is 0, so the
  // dump shows sections and keys in their stored order.
  Dump Sections() {
    Dump out;
    for (uint32_t s = memory().View<IniFile>(ini)->firstSection.addr(); s != 0;
         s = memory().View<IniSection>(s)->next.addr()) {
      // The name is the first member of a section, as the key is of a pair, so the record's own
      // address serves as the string's address.
      std::string line = "[" + console::StringRead(memory(), s) + "]";
      for (uint32_t p = memory().View<IniSection>(s)->firstPair.addr(); p != 0;
           p = memory().View<IniPair>(p)->next.addr()) {
        // Each pair ends in a semicolon, even the last. A section without keys is just "[A]", and
        // an empty value shows as "k=;".
        line += console::StringRead(memory(), p) + "=" +
                console::StringRead(memory(), p + offsetof(IniPair, value)) + ";";
      }
      out.push_back(line);
    }
    return out;
  }

  uint32_t ini;
};

// `sections` is checked for failing loads too: what was read before the bad line stays in the
// record.
struct LoadCase {
  const char* name;
  // A std::string and not a C string, because one case has a zero byte inside its text.
  std::string text;
  bool ok;
  Dump sections;
};

// The first character of a line decides its kind. "#" makes a comment and "[" a section; after a
// leading blank both are taken as key lines, which fail without "=". Only lines closed by a line
// feed count, so even a broken last line does no harm without one.
TEST_F(IniTest, LinesKeysValuesAndSectionsAreTakenStrictly) {
  const LoadCase cases[] = {
      {"empty file", "", true, {}},
      {"text after the last line feed is not read", "[A]\nk=v\nlast=x", true, {"[A]k=v;"}},
      {"a last malformed line without line feed is not read", "[A]\nk=v\n[broken", true, {"[A]k=v;"}},
      {"runs of line ends are skipped", "\r\n\n\r\n[A]\r\n\r\n\r\nk = v\r\n", true, {"[A]k=v;"}},
      {"comments are skipped", "#top\n[A]\n# k=v\nk=1\n", true, {"[A]k=1;"}},
      {"a blank before # makes a key line", "[A]\n #c\n", false, {"[A]"}},
      {"... which holds when it has =", "[A]\n #c = 1\n", true, {"[A]#c=1;"}},
      {"a blank before [ makes a key line", "[A]\n [B]\n", false, {"[A]"}},
      {"a section line without its closing mark", "[A]\nk=v\n[B\n", false, {"[A]k=v;"}},
      {"blanks between the brackets belong to the name, text after is dropped", "[ A b ] tail\nk=v\n", true,
       {"[ A b ]k=v;"}},
      {"a repeated section ends the load", "[A]\nk=1\n[B]\n[A]\nk=2\n", false, {"[A]k=1;", "[B]"}},
      {"key lines before any section go into the unnamed section", "k=v\n[A]\nj=w\n", true, {"[]k=v;", "[A]j=w;"}},
      {"a key line without = ends the load", "[A]\nk=v\nnothing here\nj=w\n", false, {"[A]k=v;"}},
      {"a key given twice keeps its place and takes the last value", "[A]\nk=1\nj=2\nk=3\n", true,
       {"[A]k=3;j=2;"}},
      {"key ends at a blank; text up to = is ignored", "[A]\nkey junk = v\n", true, {"[A]key=v;"}},
      {"value ends at a blank or CR", "[A]\nk = v tail\r\nj=w\r\n", true, {"[A]k=v;j=w;"}},
      {"a quoted value keeps inner blanks and loses its quotes", "[A]\nk = \"a  b\" tail\n", true,
       {"[A]k=a  b;"}},
      {"a lone double quote is empty", "[A]\nk = \"\n", true, {"[A]k=;"}},
      {"an unclosed quote keeps its quote to the line's end", "[A]\nk = \"a b\n", true, {"[A]k=\"a b;"}},
      {"text after the closing quote is dropped", "[A]\nk = \"a\"b\"\n", true, {"[A]k=a;"}},
      {"quotes inside an unquoted value stay", "[A]\nk = a\"b\"\n", true, {"[A]k=a\"b\";"}},
      {"nothing after = is an empty value", "[A]\nk=\nj =   \n", true, {"[A]k=;j=;"}},
      {"a line of blanks alone is skipped", "[A]\n  \t \r\nk=v\n", true, {"[A]k=v;"}},
      {"an empty key is a key", "[A]\n=v\n", true, {"[A]=v;"}},
      {"a zero byte ends the text", "[A]\nk=v\n\0[B]\nj=w\n"s, true, {"[A]k=v;"}},
  };
  // All cases load into the same record. Each load must therefore drop the sections of the case
  // before, including those left by a failed load, or they would show up in the next dump.
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(core::LoadIniText(ctx(), ini, c.text), c.ok);
    EXPECT_EQ(Sections(), c.sections);
  }
}

TEST_F(IniTest, LoadsAFileAndStartsEmptyOnEachLoad) {
  WriteGameFile("a.ini", "[First]\r\nkey = 12abc\r\nf = 2.5\r\nname = \"two words\"\r\n[Second]\r\nx = letters\r\n");
  WriteGameFile("b.ini", "[Other]\nk=v\n");
  ASSERT_TRUE(core::LoadIniFile(ctx(), ini, GuestString("game:\\a.ini")));
  EXPECT_EQ(Sections(), (Dump{"[First]key=12abc;f=2.5;name=two words;", "[Second]x=letters;"}));
  // The current section's name is the first member of the ini record, so it is read at the
  // record's own address.
  EXPECT_EQ(console::StringRead(memory(), ini), "");  // the current section is emptied after a load

  uint32_t i = Block(4);
  uint32_t f = Block(4);
  uint32_t s = PlatformString("old");
  EXPECT_TRUE(core::IniKeyInt(ctx(), ini, "First", "key", i));
  // The number is read up to the first character that does not fit, so "12abc" gives 12.
  EXPECT_EQ(memory().Read<int32_t>(i), 12);
  EXPECT_TRUE(core::IniKeyInt(ctx(), ini, "Second", "x", i));
  EXPECT_EQ(memory().Read<int32_t>(i), 0);  // letters only: 0, found
  EXPECT_TRUE(core::IniKeyFloat(ctx(), ini, "First", "f", f));
  EXPECT_EQ(memory().Read<float>(f), 2.5f);
  EXPECT_TRUE(core::IniKeyString(ctx(), ini, "First", "name", s));
  EXPECT_EQ(console::StringRead(memory(), s), "two words");

  // Missing sections and keys leave the caller's value; look-ups are case-sensitive.
  memory().Write<int32_t>(i, 77);
  EXPECT_FALSE(core::IniKeyInt(ctx(), ini, "First", "Key", i));
  EXPECT_FALSE(core::IniKeyInt(ctx(), ini, "first", "key", i));
  EXPECT_FALSE(core::IniKeyString(ctx(), ini, "Third", "name", s));
  EXPECT_EQ(memory().Read<int32_t>(i), 77);
  EXPECT_EQ(console::StringRead(memory(), s), "two words");
  // The look-up for the raw text has no cell to leave alone; it reports a missing key by the
  // address 0.
  EXPECT_EQ(core::IniGetValue(ctx(), ini, "Second", "y"), 0u);
  // This form takes the section and key as guest addresses, where the others take host text.
  EXPECT_EQ(Text(core::IniGetValueAt(ctx(), ini, GuestString("Second"), GuestString("x"))), "letters");

  // Sections are numbered from 0 in file order. An index past the end or below zero gives 0.
  EXPECT_EQ(Text(core::StringListItem(ctx(), ini, 0)), "First");
  EXPECT_EQ(Text(core::StringListItem(ctx(), ini, 1)), "Second");
  EXPECT_EQ(core::StringListItem(ctx(), ini, 2), 0u);
  EXPECT_EQ(core::StringListItem(ctx(), ini, -1), 0u);

  // The second file replaces the first completely. It uses bare line feeds where the first had CR
  // LF, and both are read alike.
  ASSERT_TRUE(core::LoadIniFile(ctx(), ini, GuestString("game:\\b.ini")));
  EXPECT_EQ(Sections(), Dump{"[Other]k=v;"});
}

// The unnamed section is an ordinary entry: it takes index 0 in the list, and its keys are found
// by passing an empty section name.
TEST_F(IniTest, KeysBeforeTheFirstSectionAreListedUnderTheEmptyName) {
  ASSERT_TRUE(core::LoadIniText(ctx(), ini, "k=v\n[A]\n"));
  EXPECT_EQ(Text(core::StringListItem(ctx(), ini, 0)), "");
  EXPECT_EQ(Text(core::IniGetValue(ctx(), ini, "", "k")), "v");
}

// A missing file is fatal, unlike a malformed line, which only makes the load return false.
TEST_F(IniTest, AMissingFileIsTheDamagedDiscError) {
  ExpectFatal([&] { core::LoadIniFile(ctx(), ini, GuestString("game:\\missing.ini")); });
}

// Counts heap blocks around the whole life of a second record. The text mixes long and short
// names, a long value and a section without keys, so that each kind of allocation must be given
// back.
TEST_F(IniTest, DestroyFreesEverythingItHeld) {
  uint64_t before = memory().heap().live_blocks();
  uint32_t other = Block(sizeof(IniFile));
  core::IniFileInit(ctx(), other);
  ASSERT_TRUE(core::LoadIniText(ctx(), other,
                                "[A long section name, longer than fifteen]\nkey longer than fifteen=" +
                                    std::string(40, 'v') + "\nk=v\n[B]\n"));
  core::IniFileDestroy(ctx(), other);
  // Destroy releases what the record holds but not the record, so the test frees that block itself
  // before comparing the counts.
  memory().heap().Free(other);
  EXPECT_EQ(memory().heap().live_blocks(), before);
}

}  // namespace
}  // namespace zt::guest::testing
