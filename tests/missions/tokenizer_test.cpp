/*
 * Checks how a script line is cut into typed tokens and how the token readers, the $ loop counter
 * and the script messages use them. The fixture owns one token list; Tokens() empties it, fills it
 * from a line and turns each token into a short text to compare, while a direct TokenizeLine call
 * appends to what is there. Tests of the readers point the global ScriptState at this list and set
 * cursor, untilActive and loopCounter by hand, since no compiler runs here. Messages are read back
 * through Console().
 */
#include <cmath>
#include <cstring>

#include "testkit/messages.h"
#include "missions_fixture.h"
#include "shell/directdraw.h"
#include "shell/memory.h"

namespace {

class TokenizerTest : public MissionsTest {
 protected:
  // Also runs after a test that has freed the list itself; that is fine, because freeing leaves
  // count 0 and a null pointer.
  void TearDown() override {
    FreeTokenList(&list);
    MissionsTest::TearDown();
  }
  // Tokens as short texts: C:<= R:if I:5 F:1.5 S:text, looped integers as I$:text.
  std::vector<std::string> Tokens(const char* line) {
    // TokenizeLine appends, so without this the tokens of the previous line would come first.
    FreeTokenList(&list);
    TokenizeLine(line, &list, 0);
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i) {
      const ScriptToken& t = list.tokens[i];
      switch (t.type) {
        case kTokenControl: out.push_back(std::string("C:") + KeywordText(t.value)); break;
        case kTokenReserved: out.push_back(std::string("R:") + KeywordText(t.value)); break;
        case kTokenInteger:
          // A plain integer carries no text; only a looped one keeps its spelling, as the $ has to
          // be replaced later.
          out.push_back(t.text ? std::string("I$:") + t.text : "I:" + std::to_string(t.value));
          break;
        case kTokenFloat: {
          float f;
          // The value field holds the bits of the float, not a rounded number, so they are copied
          // over unchanged.
          std::memcpy(&f, &t.value, 4);
          char text[32];
          std::snprintf(text, sizeof text, "F:%g", f);
          out.push_back(text);
          break;
        }
        case kTokenString: out.push_back(std::string("S:") + t.text); break;
        default: out.push_back("?"); break;
      }
    }
    return out;
  }
  TokenList list{};
};

using V = std::vector<std::string>;

TEST_F(TokenizerTest, LinesBecomeTokens) {
  // Rules behind the rows: a slash or backslash opens a comment only at the start of a word, so
  // a/b stays whole. Plus splits words but minus does not, so 5-3 is one string. Unquoted words
  // become lower case, while quoted text keeps its case and its double spaces. A lone minus is the
  // integer 0, and integers too large for 32 bits stop at the limits.
  struct Case {
    const char* line;
    V tokens;
  } cases[] = {
      {"IF x THEN /comment", {"R:if", "S:x", "R:then"}},
      {"a/b a\\b \\c", {"S:a/b", "S:a\\b"}},
      {"  \\ all comment", {}},
      {"x<=1 x>=2 x<>3", {"S:x", "C:<=", "I:1", "S:x", "C:>=", "I:2", "S:x", "C:<>", "I:3"}},
      {"= > =>", {"C:=", "C:>"}},
      {"(a,b){c}&d+e", {"C:(", "S:a", "C:,", "S:b", "C:)", "C:{", "S:c", "C:}", "C:&", "S:d",
                        "C:+", "S:e"}},
      {"- -5 1.5 1.5$ $ 1$ 101234", {"I:0", "I:-5", "F:1.5", "S:1.5$", "I$:$", "I$:1$", "I:101234"}},
      {"5-3 1.2.3 -.5", {"S:5-3", "S:1.2.3", "F:-0.5"}},
      {"TankA \"Hello  World\" x", {"S:tanka", "S:Hello  World", "S:x"}},
      {"say\"quoted\" end", {"S:say\"quoted\"", "S:end"}},
      {"\tkilled\r\n by", {"R:killed"}},
      {"99999999999 -99999999999", {"I:2147483647", "I:-2147483648"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
  EXPECT_TRUE(Console().empty());
}

TEST_F(TokenizerTest, KeywordIdsFollowTheTable) {
  EXPECT_EQ(ScriptKeywordCount, 415);
  // Ids are not positions in the table: it has 415 words, yet ids reach 420, and two words share
  // 351.
  struct Case {
    const char* word;
    int32_t id;
  } cases[] = {{"(", 1},          {"+", 13},         {"testvar", 14},     {"green", 16},
               {"item", 26},      {".brask.", 28},   {"unit", 29},        {"if", 42},
               {"killed", 55},    {"triggerdelay", 83}, {"grenade", 85}, {"variable", 178},
               {"list", 338},     {"include", 344},  {"setmissionobjective", 351},
               {"addmissionobjective", 351},         {"removemissionobjective", 352},
               {"it", 354},       {"lastcreated", 409}, {"stopusersave", 420}};
  for (const Case& c : cases) EXPECT_EQ(FindKeyword(c.word), c.id) << c.word;
  // The lookup is case sensitive and relies on the tokenizer to have lowered the word first.
  EXPECT_EQ(FindKeyword("IF"), 0);
  // Of the two words with id 351 the lookup gives this one; an id without a word gives an empty
  // string, not null.
  EXPECT_STREQ(KeywordText(351), "setmissionobjective");
  EXPECT_STREQ(KeywordText(15), "");
}

TEST_F(TokenizerTest, LongWordIsCutWithOneMessage) {
  std::string word(70, 'W');
  V tokens = Tokens(word.c_str());
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0], "S:" + std::string(63, 'w'));
  ASSERT_EQ(Console().size(), 1u);
  // The message quotes the word in its original case, while the token is lower case.
  EXPECT_EQ(Console()[0], "Token too long truncating to: " + std::string(63, 'W') + "\n");
  EXPECT_EQ(DashMessagesShown()[0].colour, ColorYellow);
}

TEST_F(TokenizerTest, UnterminatedQuoteKeepsTheRestOfTheLineSilently) {
  TokenizeLine("show \"no end here\n", &list, 41);
  // The newline that ended the line is not part of the quoted text, and the token carries the line
  // number passed in.
  ASSERT_EQ(list.count, 2);
  EXPECT_STREQ(list.tokens[1].text, "no end here");
  EXPECT_EQ(list.tokens[1].line, 41);
  EXPECT_TRUE(Console().empty()) << "the tokenizer never reports";
}

TEST_F(TokenizerTest, HugeLinesAndQuotesAreHeldWhole) {
  // The limit of 63 characters holds for plain words only; a quoted text of 100000 is kept whole.
  // With the 5000 words that makes 5001 tokens.
  std::string line = "\"" + std::string(100000, 'q') + "\" ";
  for (int i = 0; i < 5000; ++i) line += "word" + std::to_string(i) + " ";
  TokenizeLine(line.c_str(), &list, 0);
  ASSERT_EQ(list.count, 5001);
  EXPECT_EQ(std::strlen(list.tokens[0].text), 100000u);
  EXPECT_STREQ(list.tokens[5000].text, "word4999");
  FreeTokenList(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.tokens, nullptr);
}

TEST(ScriptNumber, Rules) {
  // Result 0 means not a number, 1 an integer and 2 a float. A typed 101234 gives the same value
  // as $, so only the looped flag tells them apart.
  struct Case {
    const char* text;
    int result;
    int32_t value;
    int looped;
  } cases[] = {{"-", 1, 0, 0},    {"-5", 1, -5, 0},        {"$", 1, 101234, 1},
               {"1$", 1, 101234, 1}, {"101234", 1, 101234, 0}, {"1.5", 2, 0, 0},
               {"1.5$", 0, 0, 0}, {"1..5", 0, 0, 0},        {"x1", 0, 0, 0},
               {"", 0, 0, 0},     {"5-", 0, 0, 0},          {"007", 1, 7, 0}};
  for (const Case& c : cases) {
    // Starts at -1, a value no integer row expects, so an output that was never written shows up.
    int32_t value = -1;
    int looped = -1;
    double f = 0;
    EXPECT_EQ(ParseScriptNumber(c.text, &value, &looped, &f), c.result) << c.text;
    if (c.result == 1) {
      EXPECT_EQ(value, c.value) << c.text;
      EXPECT_EQ(looped, c.looped) << c.text;
    } else if (c.result == 2) {
      EXPECT_DOUBLE_EQ(f, 1.5);
    }
  }
}

TEST_F(TokenizerTest, LoopedNumbersTakeTheCounter) {
  TokenizeLine("1$ $0 7", &list, 3);
  ScriptState.tokens = &list;
  ScriptState.untilActive = 1;
  // The counter replaces the $ as text and is not added or multiplied: 1$ becomes "15" and $0
  // becomes "50". The plain 7 ignores it.
  ScriptState.loopCounter = 5;
  int32_t values[3];
  for (int i = 0; i < 3; ++i) {
    ScriptState.cursor = i;
    values[i] = GetTokenInteger();
  }
  EXPECT_EQ(values[0], 15);
  EXPECT_EQ(values[1], 50);
  EXPECT_EQ(values[2], 7);
  EXPECT_TRUE(Console().empty());
  // Outside a loop: reported, and the counter keeps its last value.
  ScriptState.untilActive = 0;
  ScriptState.cursor = 0;
  EXPECT_EQ(GetTokenInteger(), 15);
  EXPECT_EQ(Console(), V{"Line [   3]:  looped number outside of loop\n"});
}

TEST_F(TokenizerTest, ScriptErrorForms) {
  TokenizeLine("a", &list, 7);
  TokenizeLine("b c", &list, 12);
  ScriptState.tokens = &list;
  ScriptState.cursor = 99;  // past the end: the last token
  ScriptError("bad thing\n");
  // Reporting an error also pulls the cursor back to the last token, index 2 of a, b and c.
  EXPECT_EQ(ScriptState.cursor, 2);
  ScriptState.cursor = 0;
  ScriptState.untilActive = 1;
  ScriptState.loopCounter = 3;
  // While a loop is active the message gets a second line with the counter.
  ScriptError("worse\n");
  EXPECT_EQ(Console(), (V{"Line [  12]:  bad thing\n", "Line [   7]:  worse\n  $=3"}));
  // No list at all.
  ScriptState = ScriptCompilerState{};
  // A cleared state has no token list, so the line number falls back to 0.
  ScriptError("none\n");
  EXPECT_EQ(Console().back(), "Line [   0]:  none\n");
}

TEST_F(TokenizerTest, ScriptMessagesAreCutTo1023Characters) {
  std::string text(5000, 'm');
  ScriptMessage("%s", text.c_str());
  ASSERT_EQ(Console().size(), 1u);
  EXPECT_EQ(Console()[0].size(), 1023u);
}

TEST_F(TokenizerTest, SubstitutionStaysInItsBuffer) {
  ScriptState.loopCounter = 7;
  EXPECT_STREQ(SubstituteLoopCounter("pad$"), "pad7");
  // Each call replaces only the first $.
  EXPECT_STREQ(SubstituteLoopCounter("a$b$"), "a7b$");
  const char* plain = "plain";
  // A text without $ comes back as the same pointer and is not copied to the buffer.
  EXPECT_EQ(SubstituteLoopCounter(plain), plain);
  // Substituting the buffer's own contents again.
  EXPECT_STREQ(SubstituteLoopCounter(SubstituteLoopCounter("x$$")), "x77");
  EXPECT_TRUE(Console().empty());

  // The smallest int32_t has the longest text, 11 characters with its sign. It is written as a
  // subtraction because 2147483648 itself does not fit an int.
  ScriptState.loopCounter = -2147483647 - 1;
  std::string longName = std::string(300, 'n') + "$";
  const char* cut = SubstituteLoopCounter(longName.c_str());
  EXPECT_EQ(std::strlen(cut), kSubstitutionBufferSize - 1);
  ASSERT_EQ(Console().size(), 1u);
  EXPECT_NE(Console()[0].find("name too long after $ substitution"), std::string::npos);
}

TEST_F(TokenizerTest, CopyTokenTextSubstitutesInsideLoops) {
  TokenizeLine("unit$ 5", &list, 0);
  ScriptState.tokens = &list;
  ScriptState.loopCounter = 4;
  char* outside = CopyTokenText();
  // The counter is set to 4, but without an active loop the $ stays as it is.
  EXPECT_STREQ(outside, "unit$");
  ScriptState.untilActive = 1;
  char* inside = CopyTokenText();
  EXPECT_STREQ(inside, "unit4");
  ScriptState.cursor = 1;
  // An integer token has no text to copy. The two copies above are separate allocations that the
  // caller must release with TrackedFree.
  EXPECT_EQ(CopyTokenText(), nullptr);
  TrackedFree(outside);
  TrackedFree(inside);
}

}  // namespace
