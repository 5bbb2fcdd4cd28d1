/*
 * Command lines are parsed and the resulting globals checked: intro flag, screen size, map name
 * and multiplayer config name. Since the parser writes to globals, the game is reset before each
 * parse so that no option carries over.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/directdraw.h"
#include "shell/winmain.h"
#include "testkit/harness.h"

namespace {

TEST(CommandLine, Options) {
  // A value ends at a space or tab, stray words are ignored, and an empty value does not swallow
  // the option after it.
  struct Case {
    const char* line;
    int noIntro;
    int width;
    const char* map;
    const char* mpconfig;
  } cases[] = {
      {"", 0, 800, "", ""},
      {"-nointro", 1, 800, "", ""},
      {"-640 -nointro", 1, 640, "", ""},
      {"-map:island two words", 0, 800, "island", ""},
      {"-mpconfig:", 0, 800, "", ""},
      {"-mpconfig: -map:x", 0, 800, "x", ""},
      {"-map:a\tb", 0, 800, "a", ""},
      {"-mpconfig:lobby.cfg -640", 0, 640, "", "lobby.cfg"},
  };
  for (const Case& c : cases) {
    testkit::ResetGame();
    ParseCommandLine(c.line);
    EXPECT_EQ(NoIntro, c.noIntro) << c.line;
    EXPECT_EQ(ScreenWidth, c.width) << c.line;
    EXPECT_EQ(ScreenHeight, c.width == 640 ? 480 : 600) << c.line;
    EXPECT_STREQ(InitialMapName, c.map) << c.line;
    EXPECT_STREQ(MpConfigFileName, c.mpconfig) << c.line;
  }
}

TEST(CommandLine, OverlongValuesAreCut) {
  testkit::ResetGame();
  std::string line = "-map:" + std::string(500, 'm') + " -mpconfig:" + std::string(900, 'c');
  ParseCommandLine(line.c_str());
  // Longer values are cut, not rejected: 63 of 500 and 167 of 900 characters remain, and the
  // option after the cut one is still found.
  EXPECT_EQ(std::string(InitialMapName), std::string(63, 'm'));
  EXPECT_EQ(std::string(MpConfigFileName), std::string(167, 'c'));
}

TEST(CommandLine, DisplayRectangles) {
  testkit::ResetGame();
  ParseCommandLine("-640");
  EXPECT_EQ(FullScreenRect.right, 640);
  EXPECT_EQ(FullScreenRect.bottom, 480);
  // The scrollbar takes 16 of the 640 columns.
  EXPECT_EQ(ScreenRectNoScrollbar.right, 624);
  // Called after parsing, as ScreenRect must reflect the chosen width.
  SetupWindowRect();
  EXPECT_EQ(ScreenRect.right, 640);
}

}  // namespace
