#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/ExtnText.h"
#include "shell/fileio.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "testkit/texttables.h"
#include "ui/UIText.h"

namespace {

const char* kWrongCount =
    "Invalid installation. The file 'strings\\strings.txt' contains the wrong number of strings.";
const char* kUnreadable = "Invalid installation. The file 'strings\\strings.txt' cannot be read.";

class TextTables : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    root_ = testkit::MakeTempDir("text");
    plat::SetCurrentDir(root_);
    InitBasePath();
  }
  void WriteExtn(const std::string& text) {
    ASSERT_TRUE(testkit::WriteFileText(root_ + "/strings/strings.txt", text));
  }
  std::string root_;
};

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
    std::string buf = c.line;
    EXPECT_STREQ(CleanTextTableLine(buf.data()), c.text) << c.line;
  }
}

TEST_F(TextTables, ExternalTableLineCounts) {
  for (int lines : {397, 398, 399}) {
    testkit::ResetGame();
    plat::SetCurrentDir(root_);
    InitBasePath();
    ASSERT_TRUE(testkit::WriteTextTables(root_, lines, 154));
    bool ok = ExtnTextLoad();
    EXPECT_EQ(ok, lines == 398) << lines;
    if (lines == 398) {
      EXPECT_TRUE(plat::RecordedBoxes().empty());
      EXPECT_STREQ(GetExtnText(30), "%s has left the game");
      EXPECT_STREQ(GetExtnText(397), "Text 397");
    } else {
      ASSERT_EQ(plat::RecordedBoxes().size(), 1u) << lines;
      EXPECT_EQ(plat::RecordedBoxes()[0].text, kWrongCount);
      EXPECT_EQ(plat::RecordedBoxes()[0].caption, "Brenmark Gustfall");
    }
  }
}

TEST_F(TextTables, CrlfReadsLikeLf) {
  ASSERT_TRUE(testkit::WriteTextTables(root_, 398, 154, true));
  ASSERT_TRUE(ExtnTextLoad());
  ASSERT_TRUE(UITextLoad());
  EXPECT_STREQ(GetExtnText(5), "Text 5");
  EXPECT_STREQ(UITextGet(153), "Label 153");
}

TEST_F(TextTables, MissingFileAndOutOfRange) {
  EXPECT_FALSE(ExtnTextLoad());
  ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedBoxes()[0].text, kUnreadable);
  EXPECT_STREQ(GetExtnText(-1), "");
  EXPECT_STREQ(GetExtnText(398), "");
  EXPECT_STREQ(UITextGet(154), "");
  plat::MsgBoxReset();
  EXPECT_FALSE(UITextLoad());
  ASSERT_EQ(plat::RecordedBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedBoxes()[0].text, "Invalid installation. The file 'strings\\uiStrngs.txt' cannot be read.");
}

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
  char small[6];
  FormatExtnText(small, sizeof small, "%s!", "abcdefgh");
  EXPECT_STREQ(small, "abcde");
}

}  // namespace
