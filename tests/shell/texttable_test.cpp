/*
 * Exercises two numbered text tables read from files under strings: the external table, which must
 * hold 398 lines, and the UI table, which must hold 154. The first tests write tables into a
 * temporary directory, load them, and then check the returned text or the message box recorded
 * when a load fails. The formatting tests need no files and call the formatter directly. The last
 * group generates the demo data with an outside tool, loads both tables from it, and looks for
 * wording that is blank or a placeholder. Tables and recorded boxes outlive a single call, so
 * resets come before loads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/ExtnText.h"
#include "shell/fileio.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "testkit/texttables.h"
#include "ui/UIText.h"
#include "units/WeapParse.h"
#include "units/goodies.h"
#include "units/weapon.h"

namespace {

// Both messages are compared whole with the recorded box, so a change to the loader's wording has
// to be repeated here.
const char* kWrongCount =
    "Invalid installation. The file 'strings\\strings.txt' contains the wrong number of strings.";
const char* kUnreadable = "Invalid installation. The file 'strings\\strings.txt' cannot be read.";

class TextTables : public ::testing::Test {
 protected:
  // The game is reset first, and the current directory is switched before InitBasePath runs. No
  // tables are written here, which the missing-file test relies on.
  void SetUp() override {
    testkit::ResetGame();
    root_ = testkit::MakeTempDir("text");
    plat::SetCurrentDir(root_);
    InitBasePath();
  }
  // A failed ASSERT returns from this helper but not from the calling test, which carries on with
  // the failure recorded.
  void WriteExtn(const std::string& text) {
    ASSERT_TRUE(testkit::WriteFileText(root_ + "/strings/strings.txt", text));
  }
  std::string root_;
};

// One enclosing quote is dropped at either end, even when the closing one is missing. Trailing
// tabs go, while leading tabs, inner tabs and trailing blanks stay.
TEST_F(TextTables, LineCleaning) {
  struct Case {
    const char* line;
    const char* text;
  } cases[] = {
      {"\"  word\"\n", "  word"},      {"\"\"\n", ""},
      {"word\t\t\n", "word"},          {"\"word\"\t\t\n", "word"},
      {"\"word\n", "word"},            {"\t\n", ""},
      {"\tlead\n", "\tlead"},          {"\"a\tb\"\n", "a\tb"},
      {"keep  blanks  \n", "keep  blanks  "}, {"no line feed", "no line feed"},
  };
  for (const Case& c : cases) {
    // The literal is copied because the cleaner is handed a writable buffer.
    std::string buf = c.line;
    EXPECT_STREQ(CleanTextTableLine(buf.data()), c.text) << c.line;
  }
}

TEST_F(TextTables, ExternalTableLineCounts) {
  for (int lines : {397, 398, 399}) {
    // Each round starts afresh; otherwise the box recorded for 397 lines would still be there when
    // the 398 round expects none.
    testkit::ResetGame();
    plat::SetCurrentDir(root_);
    InitBasePath();
    ASSERT_TRUE(testkit::WriteTextTables(root_, lines, 154));
    bool ok = ExtnTextLoad();
    EXPECT_EQ(ok, lines == 398) << lines;
    if (lines == 398) {
      EXPECT_TRUE(plat::RecordedBoxes().empty());
      EXPECT_STREQ(GetExtnText(30), "%s has left the game");
      // Entries are numbered from 0, so 397 is the last of 398.
      EXPECT_STREQ(GetExtnText(397), "Text 397");
    } else {
      ASSERT_EQ(plat::RecordedBoxes().size(), 1u) << lines;
      EXPECT_EQ(plat::RecordedBoxes()[0].text, kWrongCount);
      EXPECT_EQ(plat::RecordedBoxes()[0].caption, "Brenmark Gustfall");
    }
  }
}

// A carriage return left on the end of an entry would make these exact comparisons fail.
TEST_F(TextTables, CrlfReadsLikeLf) {
  ASSERT_TRUE(testkit::WriteTextTables(root_, 398, 154, true));
  ASSERT_TRUE(ExtnTextLoad());
  ASSERT_TRUE(UITextLoad());
  EXPECT_STREQ(GetExtnText(5), "Text 5");
  EXPECT_EQ(UITextGet(153), testkit::DemoUiLine(153));
}

TEST_F(TextTables, MissingFileAndOutOfRange) {
  EXPECT_FALSE(ExtnTextLoad());
  ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedBoxes()[0].text, kUnreadable);
  // An index just outside either end yields an empty string, not null.
  EXPECT_STREQ(GetExtnText(-1), "");
  EXPECT_STREQ(GetExtnText(398), "");
  EXPECT_STREQ(UITextGet(154), "");
  // Clears the external table's box so that the next count covers the UI load alone.
  plat::MsgBoxReset();
  EXPECT_FALSE(UITextLoad());
  ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedBoxes()[0].text, "Invalid installation. The file 'strings\\uiStrngs.txt' cannot be read.");
}

// 397 short lines plus one long line read in two pieces make 399 entries. Read as a single entry,
// the long line would bring the count to 398 and the load would succeed.
TEST_F(TextTables, OverlongLinesSplitAndFailTheCount) {
  std::string text;
  for (int i = 0; i < 397; ++i) text += "x\n";
  text += std::string(700, 'y') + "\n";  // read as two entries
  WriteExtn(text);
  EXPECT_FALSE(ExtnTextLoad());
}

TEST_F(TextTables, NulByteEndsTheReading) {
  std::string text;
  for (int i = 0; i < 398; ++i) text += "x\n";
  // Offset 10 follows five two-byte lines, so the NUL gets a line of its own. All 398 good lines
  // remain, and a reader that merely skipped the NUL line would accept the file.
  text.insert(10, 1, '\0');
  text.insert(11, "\n");
  WriteExtn(text);
  EXPECT_FALSE(ExtnTextLoad());
}

TEST_F(TextTables, UiTableCounts) {
  for (int lines : {153, 154, 155}) {
    ASSERT_TRUE(testkit::WriteTextTables(root_, 398, lines));
    plat::MsgBoxReset();
    EXPECT_EQ(UITextLoad(), lines == 154) << lines;
    ASSERT_EQ(plat::RecordedBoxes().size(), lines == 154 ? 0u : 1u);
    // The box names the file that failed.
    if (lines != 154) {
      EXPECT_EQ(plat::RecordedBoxes()[0].text,
                "Invalid installation. The file 'strings\\uiStrngs.txt' contains the wrong number of strings.");
    }
  }
}

}  // namespace

namespace {

// The first %s takes the argument and %% becomes one percent sign; a second %s and other
// directives are copied as they stand.
TEST(ExtnTextFormat, EntriesAreNeverFormats) {
  struct Case {
    const char* entry;
    const char* argument;
    const char* text;
  } cases[] = {
      {"%s has left the game", "Ann", "Ann has left the game"},
      {"%s and %s", "Ann", "Ann and %s"},
      {"100%% sure %d %n %x", "x", "100% sure %d %n %x"},
      {"no argument", "Ann", "no argument"},
      {"ends with %", "Ann", "ends with %"},
  };
  for (const Case& c : cases) {
    char out[64];
    FormatExtnText(out, sizeof out, c.entry, c.argument);
    EXPECT_STREQ(out, c.text) << c.entry;
  }
  // Six bytes leave room for five characters and the terminator, so "abcdefgh!" is cut to "abcde".
  char small[6];
  FormatExtnText(small, sizeof small, "%s!", "abcdefgh");
  EXPECT_STREQ(small, "abcde");
}

}  // namespace

namespace {

// Every text the game can show on the demo data is words of its own: the
// demo tables hold no test-table placeholder ("Text 312", "Label 30") and no
// empty line where the code reads one, and the mission panel finds each
// mission's objectives and intelligence and each pick-up's description.
class DemoTexts : public ::testing::Test {
 protected:
  // True for empty text or a prefix followed by digits alone: "Text 312" matches, "Text 3a" does
  // not. The size check keeps a bare prefix from matching, as the digit search would find nothing
  // to object to.
  static bool Placeholder(const std::string& text) {
    for (const char* prefix : {"Text ", "Label "}) {
      const std::string p = prefix;
      if (text.size() > p.size() && text.compare(0, p.size(), p) == 0 &&
          text.find_first_not_of("0123456789", p.size()) == std::string::npos)
        return true;
    }
    return text.empty();
  }
  // A file that cannot be opened reads as an empty string, so the callers' emptiness checks catch
  // missing files too.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void SetUp() override {
    testkit::ResetGame();
    root_ = testkit::MakeTempDir("demo-texts");
    // A nonzero exit status fails the setup, and the test body is then not run.
    ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root_).c_str()), 0);
    plat::SetCurrentDir(root_);
    InitBasePath();
    ASSERT_TRUE(ExtnTextLoad());
    ASSERT_TRUE(UITextLoad());
  }
  void TearDown() override { testkit::ResetGame(); }
  std::string root_;
};

TEST_F(DemoTexts, EveryTextNumberTheCodeReadsHasWords) {
  // The external lines the code reads, by their readers; the weapon names
  // come from the name line of every weapon type.
  std::vector<int> extn = {
      30, 31, 32, 33, 34, 39, 45, 391, 392, 393, 394, 395, 396,  // network notices
      218,                                                       // mission failed
      295, 296, 297, 298, 299, 300,                              // map load and loading screen
      301, 302, 303, 304, 305, 306, 307, 308, 309,               // score log
      375, 376, 377, 378, 379, 380, 386,                         // unit names
      384, 385, 387, 388, 389,                                   // dashboard gauges and tips
  };
  // Both -1 and kWeaponTypeCount itself are included, so the name lines given for those types need
  // words as well.
  for (int type = -1; type <= kWeaponTypeCount; ++type) extn.push_back(WeaponTypeNameIndex(type));
  for (int n : extn) EXPECT_FALSE(Placeholder(GetExtnText(n))) << "external text " << n << ": " << GetExtnText(n);
  // Every line of the UI table is read by some screen.
  for (int n = 0; n < kUITextLines; ++n) EXPECT_FALSE(Placeholder(UITextGet(n))) << "UI text " << n;
}

TEST_F(DemoTexts, TheMissionPanelFindsEveryMissionsAndPickupsTexts) {
  // The name each mission's script gives the panel.
  int missions = 0;
  for (const char* script : {"island1.txt", "grove1.txt", "outpost1.txt", "board1.txt"}) {
    const std::string text = Read(root_ + "/data/island/" + script);
    const size_t at = text.find("setmissioninfo \"");
    ASSERT_NE(at, std::string::npos) << script;
    const size_t from = at + std::strlen("setmissioninfo \"");
    // Takes what lies between the quotes: setmissioninfo "abc" leads to obj_abc.txt and
    // int_abc.txt. Only the first such command in a script is looked at.
    const std::string name = text.substr(from, text.find('"', from) - from);
    EXPECT_FALSE(Read(root_ + "/strings/obj_" + name + ".txt").empty()) << script;
    EXPECT_FALSE(Read(root_ + "/strings/int_" + name + ".txt").empty()) << script;
    ++missions;
  }
  EXPECT_EQ(missions, 4);
  for (int type = 1; type < kWeaponTypeCount; ++type) {
    const std::string name = GoodieImageName(type);
    // Types whose image is "powerup" are exempt from having a description file of that name.
    if (name != "powerup") {
      EXPECT_FALSE(Read(root_ + "/strings/" + name + ".txt").empty()) << name;
    }
  }
}

}  // namespace
