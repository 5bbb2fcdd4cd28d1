/*
 * Builds small .ani files in memory, loads them into animation sets and checks the frames,
 * commands and timing that come out. A fixture resets the shared globals (palette, frame table,
 * map grid, game clock) before a test and releases sets and elements after it. Frames of all
 * loaded sets share one growing table, so a frame index counts across sets. The usual path is to
 * load a set, show an element on the map grid, start a command, then move the game clock by hand
 * and step. Further tests spoil files on purpose or compare drawn pixels on the back buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "shell/anim.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "tests/shell/display_env.h"
#include "testkit/ani.h"
#include "testkit/bytes.h"
#include "testkit/datadir.h"
#include "world/item.h"
#include "world/map.h"

namespace {

using testkit::AniBlock;
using testkit::AniCommand;
using testkit::AniFile;
using testkit::AniFrame;
using testkit::AniSequence;

// Palette colours distinct from each other, written into the files as
// well: frames keep their pixel values.
uint32_t Colour(int i) { return i == 0 ? 0 : uint32_t(i) | uint32_t(255 - i) << 8 | uint32_t((i * 7) & 255) << 16; }

AniFile BaseFile() {
  AniFile a;
  for (int i = 0; i < 256; ++i) a.colours[i] = Colour(i);
  return a;
}

// Sets and elements made through Load and NewElement belong to the fixture. The unique_ptr vectors
// destroy them only after TearDown has run, so TearDown can still use the plain pointers kept
// beside them.
class Anims : public DisplayEnv {
 protected:
  void SetUp() override {
    DisplayEnv::SetUp();
    for (int i = 0; i < 256; ++i) {
      uint32_t c = Colour(i);
      Set(CurrentPalette, i, c & 255, (c >> 8) & 255, c >> 16);
    }
    SetGamePalette(CurrentPalette);
    FileioReset();
    FreeAnimFrames();
    AnimReset();
    DispReset();
    DisplayGridInit(&MapDisplayGrid, 2048, 2048);
    MapState = MapStateRecord{};
    MapState.MapRect = MapState.ViewRect = MapState.PrevViewRect = Rect{0, 0, 2048, 2048};
    GameInfo.GameClockMs = 0;
    FramesPerSecond = 60;
  }
  void TearDown() override {
    // Release order matters: sets and elements go first, while the frame table and the grid they
    // refer to still exist. A set that a test has already freed comes through here again.
    for (Anim* a : loaded) AnimFree(a);
    for (DisplayElement* e : elements) DispUnlinkElement(e, &MapDisplayGrid);
    FreeAnimFrames();
    DisplayGridFree(&MapDisplayGrid);
    DispReset();
    FileioReset();
    FramesPerSecond = 1;
    DisplayEnv::TearDown();
  }

  // Loads a file into a fresh set (kept for TearDown).
  Anim* Load(const AniFile& file, const Anim* shared = nullptr, uint32_t flags = 0x08, const char* name = "test.ani") {
    auto* a = new Anim{};
    // The set is owned before the load is tried, so a refused file leaks nothing. Only a
    // successful load enters the list that TearDown frees; on failure the caller gets null.
    sets.emplace_back(a);
    std::vector<uint8_t> bytes = testkit::WriteAni(file);
    if (!AnimLoadBytes(bytes.data(), bytes.size(), name, a, shared, 10, flags)) return nullptr;
    loaded.push_back(a);
    return a;
  }

  DisplayElement* NewElement(Anim* anim, int facing = 0, Item* owner = nullptr) {
    auto* e = new DisplayElement;
    store.emplace_back(e);
    DisplayElementInit(e, nullptr, 300, 300);
    e->anim = anim;
    e->facing = static_cast<uint8_t>(facing);
    e->owner = owner;
    DisplayElementShow(e);
    elements.push_back(e);
    return e;
  }

  // Steps the element once a millisecond up to until (inclusive) and
  // records each (time, frame index) change.
  std::vector<std::pair<int, int>> Run(DisplayElement* e, int speed, int until) {
    // The list opens with the frame already showing at the current clock, so a run without changes
    // gives one entry. Times are absolute, which is why tests put the clock back to 0 between
    // elements.
    std::vector<std::pair<int, int>> seen{{static_cast<int>(GameInfo.GameClockMs), e->frameIndex}};
    for (;;) {
      AnimStep(e, speed);
      if (e->frameIndex != seen.back().second) seen.push_back({static_cast<int>(GameInfo.GameClockMs), e->frameIndex});
      if (static_cast<int>(GameInfo.GameClockMs) >= until) break;
      ++GameInfo.GameClockMs;
    }
    return seen;
  }

  std::vector<std::unique_ptr<Anim>> sets;
  std::vector<Anim*> loaded;
  std::vector<std::unique_ptr<DisplayElement>> store;
  std::vector<DisplayElement*> elements;
};

// Frames 0..n-1 as blocks of growing width, so each frame is told apart by
// its size; frame i is (4 + i) x 3.
void AddBlocks(AniFile& a, int n) {
  // Three blocks are 4 x 3, 5 x 3 and 6 x 3, filled with colours 40, 41 and 42. The bad-file cases
  // rely on these sizes.
  for (int i = 0; i < n; ++i) a.frames.push_back(AniBlock(4 + i, 3, uint8_t(40 + i)));
}

// Looks the sprite up by address and returns its index in the table shared by all sets, not its
// place within one set; -1 means it is not in the table.
int FrameOf(const Sprite* s) {
  for (int i = 0; i < AnimFrameCount(); ++i)
    if (AnimFrameSprite(i) == s) return i;
  return -1;
}

TEST_F(Anims, FramesAndCommandsLoadAsWritten) {
  AniFile a = BaseFile();
  AniFrame plain = AniBlock(4, 3, 50);
  plain.hotX = 2;
  plain.hotY = -2;
  a.frames.push_back(plain);  // attach point (0, 0): no points
  AniFrame single = AniBlock(5, 5, 51, true);
  single.attachX = 3;
  single.attachY = -1;
  a.frames.push_back(single);
  AniFrame list = AniBlock(6, 2, 52);
  list.attachList = true;
  for (int i = 0; i < 18; ++i) list.attachPoints.push_back({7 + i, 8 - i});  // two beyond 16
  a.frames.push_back(list);
  AniFrame empty = AniBlock(2, 2, 53);
  empty.attachList = true;
  a.frames.push_back(empty);
  // Arguments run id, next command, frames per direction, directions, milliseconds per frame,
  // first frame. The closing true gives each direction frames of its own, here 0 and 1, then 2 and
  // 3; with false the directions share frames.
  a.commands.push_back(AniSequence(5, 5, 2, 2, 100, 0, true));
  a.commands.push_back(AniSequence(6, 0, 1, 1, 70, 3, false));
  AniCommand borrowed;
  borrowed.id = 7;
  // Kind 2 takes the sequence of the set's own first command, so it works without a shared set.
  borrowed.kind = 2;
  a.commands.push_back(borrowed);

  Anim* set = Load(a, nullptr, 0x08, "a-name-longer-than-nineteen.ani");
  ASSERT_NE(set, nullptr) << AnimLoadError();
  EXPECT_STREQ(set->name, "a-name-longer-than-");
  ASSERT_EQ(AnimFrameCount(), 4);
  const Sprite* f0 = AnimFrameSprite(0);
  EXPECT_EQ(f0->key, 0xFFFFFFFFu);
  EXPECT_EQ(f0->refCount, 0);
  EXPECT_EQ(f0->format, kSpriteRleSmall);
  EXPECT_EQ(f0->flags, 0x08u);
  EXPECT_EQ(f0->size.right, 4);
  EXPECT_EQ(f0->size.bottom, 3);
  EXPECT_EQ(f0->hotX, 2);
  EXPECT_EQ(f0->hotY, -2);
  EXPECT_EQ(f0->attachCount, 0);
  EXPECT_EQ(f0->shadow, nullptr);
  const Sprite* f1 = AnimFrameSprite(1);
  EXPECT_EQ(f1->attachCount, 1);
  EXPECT_EQ(f1->attachX, 3);
  EXPECT_EQ(f1->attachPoints[0][1], -1);
  EXPECT_NE(f1->shadow, nullptr);
  const Sprite* f2 = AnimFrameSprite(2);
  EXPECT_EQ(f2->attachCount, 16);
  EXPECT_EQ(f2->attachX, 7);
  EXPECT_EQ(f2->attachY, 8);
  EXPECT_EQ(f2->attachPoints[15][0], 22);
  EXPECT_EQ(AnimFrameSprite(3)->attachCount, 0);
  EXPECT_EQ(AnimFrameSprite(4), nullptr);
  // Pixels keep their values through the remap.
  const uint8_t* img = static_cast<const uint8_t*>(f0->image);
  // Image bytes start with width and height (4), then a 16-bit offset for each of the 3 rows (6),
  // then the first row's skip and run counts (2), so byte 12 is the first pixel.
  EXPECT_EQ(img[4 + 2 * 3 + 2], 50);

  ASSERT_EQ(set->commandCount, 3);
  const AnimCommand& loop = set->commands[0];
  EXPECT_EQ(loop.id, 5);
  EXPECT_EQ(loop.next, 5);
  EXPECT_EQ(loop.shared, 0);
  EXPECT_EQ(loop.sequence->framesPerDir, 2);
  EXPECT_EQ(loop.sequence->dirCount, 2);
  EXPECT_EQ(loop.sequence->dirBits, 1);
  // Duration is counted for one direction: 2 frames of 100 ms make 200, not 400 for all four
  // entries.
  EXPECT_EQ(loop.sequence->duration, 200);
  // Entries are ordered by direction, then frame, so index 3 is direction 1, frame 1. The second
  // number of the pair is the frame's index in the table.
  EXPECT_EQ(loop.sequence->frames[3][1], 3);
  EXPECT_EQ(set->commands[1].next, -2);  // next 0 holds
  EXPECT_EQ(set->commands[2].sequence, loop.sequence);
  EXPECT_EQ(set->commands[2].shared, 1);

  // A second file's frames follow the first's; army colours come with 0x10.
  AniFile b = BaseFile();
  AddBlocks(b, 2);
  b.commands.push_back(AniSequence(5, 0, 2, 1, 50, 0, false));
  AniCommand same;
  same.id = 6;
  // Kind 0 looks for its own id in the shared set. Id 6 is there and takes that sequence; id 9 is
  // not, so it gets the sequence of the shared set's first command.
  same.kind = 0;
  b.commands.push_back(same);
  AniCommand other = same;
  other.id = 9;
  b.commands.push_back(other);
  Anim* second = Load(b, set, 0x10);
  ASSERT_NE(second, nullptr) << AnimLoadError();
  EXPECT_EQ(AnimFrameCount(), 6);
  EXPECT_EQ(AnimFrameSprite(4)->format, kSpriteRleArmy);
  // Frame numbers in a file count from 0, and loading adds the number of frames already in the
  // table: local frame 1 plus 4 gives 5.
  EXPECT_EQ(second->commands[0].sequence->frames[1][1], 5);
  EXPECT_EQ(second->commands[1].sequence, set->commands[1].sequence);  // the same id of the shared set
  EXPECT_EQ(second->commands[2].sequence, set->commands[0].sequence);  // else its first
  EXPECT_EQ(second->commands[1].shared, 1);

  // A set already loaded is left alone.
  std::vector<uint8_t> bytes = testkit::WriteAni(b);
  EXPECT_EQ(AnimLoadBytes(bytes.data(), bytes.size(), "x", second, nullptr, 10, 0x08), 0);
  EXPECT_EQ(AnimIsLoaded(second), 1);
  // Commands 1 and 2 of this set point at sequences the first set owns, so freeing may release
  // only its own. Otherwise the last check would read freed memory.
  AnimFree(second);
  EXPECT_EQ(AnimIsLoaded(second), 0);
  EXPECT_EQ(set->commands[1].sequence->framesPerDir, 1);  // shared sequences survive
}

TEST_F(Anims, LoadsFromTheAnimationFolder) {
  testkit::ScratchDataDir root;
  AniFile a = BaseFile();
  AddBlocks(a, 1);
  a.commands.push_back(AniSequence(1, 1, 1, 1, 100, 0, false));
  root.Put("Data/Ani/WALK.ANI", testkit::WriteAni(a));
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  Anim set{};
  EXPECT_EQ(AnimLoad("walk.ani", &set, nullptr, 10, 0x08), 1);
  EXPECT_EQ(set.commandCount, 1);
  // A set that is still loaded refuses any further load, so it is emptied here; the failures that
  // follow then come from the file names.
  AnimFree(&set);
  EXPECT_EQ(AnimLoad("run.ani", &set, nullptr, 10, 0x08), 0);
  EXPECT_EQ(AnimLoad("../walk.ani", &set, nullptr, 10, 0x08), 0);
  EXPECT_EQ(AnimLoad("", &set, nullptr, 10, 0x08), 0);
  EXPECT_EQ(AnimLoad(nullptr, &set, nullptr, 10, 0x08), 0);
  FileioReset();
  plat::SetCurrentDir(root.Path() + "/Data");
  InitBasePath();
  EXPECT_EQ(AnimLoad("walk.ani", &set, nullptr, 10, 0x08), 0);  // no data\ani below this root
}

TEST_F(Anims, DirectionsComeFromFacingAndOffset) {
  AniFile a = BaseFile();
  // Eight directions of 2 frames use all 16 blocks: direction d owns frames 2d and 2d + 1.
  AddBlocks(a, 16);
  a.commands.push_back(AniSequence(1, 1, 2, 8, 100, 0, true));
  a.commands.push_back(AniSequence(63, 63, 2, 8, 100, 0, true));  // direction offset 128
  a.commands.push_back(AniSequence(2, 2, 1, 1, 100, 0, false));
  Anim* set = Load(a);
  ASSERT_NE(set, nullptr) << AnimLoadError();

  EXPECT_EQ(DirIndexFromBits(20, 3), 1);  // (16 + 20) >> 5
  // Adding half a step rounds to the nearest direction: 240 + 16 = 256 is past the last of the
  // eight and wraps to 0. With 0 bits there is one direction, and with 8 bits each facing is its
  // own.
  EXPECT_EQ(DirIndexFromBits(240, 3), 0);
  EXPECT_EQ(DirIndexFromBits(255, 0), 0);
  EXPECT_EQ(DirIndexFromBits(200, 8), 200);
  EXPECT_EQ(DirIndexFromBits(127, 1), 1);

  DisplayElement* e = NewElement(set, 20);
  AnimSetCommand(e, 1, 0, 100);
  EXPECT_EQ(AnimDirIndex(e), 1);
  EXPECT_EQ(FrameOf(e->image), 2);  // direction 1, frame 0
  EXPECT_EQ(AnimSnapDirection(e, 20), 32);
  EXPECT_EQ(AnimSnapDirection(e, 15), 0);
  // 64 alone would be direction 2, (16 + 64) >> 5. Counted on from the element's facing of 20 it
  // is (16 + 84) >> 5 = 3.
  EXPECT_EQ(AnimDirIndexForFacing(e, 64), 3);
  EXPECT_EQ(AnimDirIndexOf(e, 100), 3);
  EXPECT_EQ(FrameOf(AnimFrameSpriteFor(e, 128)), 8);

  AnimSetCommand(e, 63, 0, 100);
  EXPECT_EQ(e->dirOffset, 128);
  // Facing 20 plus the offset of 128 is 148, and (16 + 148) >> 5 = 5, so the first frame is 10.
  EXPECT_EQ(AnimDirIndex(e), 5);
  EXPECT_EQ(FrameOf(e->image), 10);
  EXPECT_EQ(FrameOf(AnimFrameSpriteFor(e, 0)), 8);

  AnimSetCommand(e, 2, 0, 100);  // one direction: always the first
  EXPECT_EQ(AnimDirIndex(e), 0);
  EXPECT_EQ(AnimSnapDirection(e, 77), 77);  // no direction step to snap to
}

TEST_F(Anims, FrameTimesScaleWithSpeedExceptTheHundredMsOnes) {
  AniFile a = BaseFile();
  AddBlocks(a, 3);
  AniCommand c = AniSequence(1, 0, 3, 1, 100, 0, false);
  // Unequal times show which ones scale: the 100 ms frame keeps its length at any speed above 0,
  // while 50 ms becomes 50 * 100 / speed, that is 100 at speed 50 and 25 at speed 200.
  c.frames = {{100, 0}, {50, 1}, {30, 2}};
  c.duration = 180;
  a.commands.push_back(c);
  Anim* set = Load(a);
  ASSERT_NE(set, nullptr);
  struct Case {
    int speed;
    std::vector<std::pair<int, int>> changes;
  };
  const Case cases[] = {
      {100, {{0, 0}, {100, 1}, {150, 2}}},
      {50, {{0, 0}, {100, 1}, {200, 2}}},
      {200, {{0, 0}, {100, 1}, {125, 2}}},
  };
  for (const Case& k : cases) {
    GameInfo.GameClockMs = 0;
    DisplayElement* e = NewElement(set);
    AnimSetCommand(e, 1, 0, k.speed);
    EXPECT_EQ(e->commandDuration, k.speed * 180 / 100);
    EXPECT_EQ(Run(e, k.speed, 400), k.changes) << k.speed;
  }
  // A speed of 0 holds the frame rather than dividing by it.
  GameInfo.GameClockMs = 0;
  DisplayElement* stopped = NewElement(set);
  AnimSetCommand(stopped, 1, 0, 0);
  EXPECT_EQ(Run(stopped, 0, 400).size(), 1u);
}

// Elements point at frame sprites; loading more files must not move them.
TEST_F(Anims, FrameSpritesStayPutAsTheTableGrows) {
  AniFile a = BaseFile();
  AddBlocks(a, 30);
  a.commands.push_back(AniSequence(1, 1, 30, 1, 100, 0, false));
  ASSERT_NE(Load(a), nullptr);
  Sprite* first = AnimFrameSprite(0);
  const void* pixels = first->image;
  // The table grows from 30 to 330 frames over these loads. A table that moved its sprites on
  // growth would leave first, and any element's image, dangling.
  for (int i = 0; i < 10; ++i) ASSERT_NE(Load(a), nullptr);
  EXPECT_EQ(AnimFrameCount(), 330);
  EXPECT_EQ(AnimFrameSprite(0), first);
  EXPECT_EQ(first->image, pixels);
  EXPECT_EQ(first->size.right, 4);
}

TEST_F(Anims, LoopsHoldsAndFinishes) {
  AniFile a = BaseFile();
  AddBlocks(a, 4);
  a.commands.push_back(AniSequence(1, 1, 3, 1, 100, 0, false));  // loops
  a.commands.push_back(AniSequence(2, 0, 3, 1, 100, 0, false));  // holds
  a.commands.push_back(AniSequence(3, 1, 1, 1, 100, 3, false));  // then command 1
  Anim* set = Load(a);
  ASSERT_NE(set, nullptr);

  DisplayElement* loop = NewElement(set);
  AnimSetCommand(loop, 1, 0, 100);
  std::vector<std::pair<int, int>> want{{0, 0}, {100, 1}, {200, 2}, {300, 0}, {400, 1}, {500, 2}, {600, 0}};
  EXPECT_EQ(Run(loop, 100, 650), want);
  EXPECT_EQ(loop->command, 1);
  EXPECT_EQ(FrameOf(loop->image), 0);

  GameInfo.GameClockMs = 0;
  DisplayElement* hold = NewElement(set);
  AnimSetCommand(hold, 2, 0, 100);
  want = {{0, 0}, {100, 1}, {200, 2}};
  // The last frame begins at 200 and runs to 300, so at 299 the command is still playing and
  // AnimIsFinished gives 0; one millisecond later it gives 1.
  EXPECT_EQ(Run(hold, 100, 299), want);
  EXPECT_EQ(AnimIsFinished(hold), 0);
  GameInfo.GameClockMs = 300;
  EXPECT_EQ(AnimIsFinished(hold), 1);
  EXPECT_EQ(Run(hold, 100, 900).size(), 1u);  // stays on its last frame
  EXPECT_EQ(hold->frameIndex, 2);
  EXPECT_EQ(FrameOf(hold->image), 2);
  EXPECT_EQ(hold->command, 2);

  GameInfo.GameClockMs = 0;
  DisplayElement* chain = NewElement(set);
  AnimSetCommand(chain, 3, 0, 100);
  Run(chain, 100, 100);
  EXPECT_EQ(chain->command, 1);
  EXPECT_EQ(chain->nextCommand, 1);
}

TEST_F(Anims, CountdownStartsTheNextCommandOnTheStepAfterReaching1000) {
  AniFile a = BaseFile();
  AddBlocks(a, 2);
  a.commands.push_back(AniSequence(1, 1, 1, 1, 100, 0, false));
  a.commands.push_back(AniSequence(2, 2, 1, 1, 100, 1, false));
  Anim* set = Load(a);
  ASSERT_NE(set, nullptr);
  DisplayElement* e = NewElement(set);
  AnimSetCommand(e, 1, 0, 100);
  // Values above 1000 in command are a countdown, written straight into the element here, and each
  // step takes one off. The clock does not move in this test, so it is steps that count, not
  // milliseconds.
  e->command = 1003;
  e->nextCommand = 2;
  for (int step = 1; step <= 3; ++step) {
    AnimStep(e, 100);
    EXPECT_EQ(e->command, 1003 - step) << step;
  }
  AnimStep(e, 100);
  EXPECT_EQ(e->command, 2);
  EXPECT_EQ(FrameOf(e->image), 1);
}

TEST_F(Anims, SlowGamesSkipFramesOfShotsAndBlasts) {
  AniFile a = BaseFile();
  AddBlocks(a, 6);
  a.commands.push_back(AniSequence(1, 0, 6, 1, 40, 0, false));
  Anim* set = Load(a);
  ASSERT_NE(set, nullptr);
  Item blast{};
  blast.Type = kItemTypeExplosion;
  Item trooper{};
  trooper.Type = 2;
  struct Case {
    int fps;
    Item* owner;
    std::vector<std::pair<int, int>> changes;
  };
  const std::vector<std::pair<int, int>> normal{{0, 0}, {40, 1}, {80, 2}, {120, 3}, {160, 4}, {200, 5}};
  // Rate and owner decide together: the explosion skips at 12 frames a second, while 15, another
  // item type or no owner at all plays normally. Steps of two from 0 would pass over frame 5, so
  // the last frame has to be kept on purpose, from 240 ms on.
  const Case cases[] = {
      // Twice as long each, every second frame left out, the last one kept.
      {12, &blast, {{0, 0}, {80, 2}, {160, 4}, {240, 5}}},
      {15, &blast, normal},
      {12, &trooper, normal},
      {12, nullptr, normal},
  };
  for (const Case& c : cases) {
    FramesPerSecond = c.fps;
    GameInfo.GameClockMs = 0;
    DisplayElement* e = NewElement(set, 0, c.owner);
    AnimSetCommand(e, 1, 0, 100);
    EXPECT_EQ(Run(e, 100, 500), c.changes) << c.fps;
  }
}

TEST_F(Anims, CommandStartsAndQueries) {
  AniFile a = BaseFile();
  AddBlocks(a, 4);
  AniCommand walk = AniSequence(1, 1, 2, 1, 100, 0, false);
  walk.eventFrame = 1;
  a.commands.push_back(walk);
  a.commands.push_back(AniSequence(2, 0, 2, 1, 150, 2, false));
  Anim* set = Load(a);
  AniFile b = BaseFile();
  AddBlocks(b, 1);
  b.commands.push_back(AniSequence(7, 7, 1, 1, 40, 0, false));
  Anim* other = Load(b);
  ASSERT_NE(set, nullptr);
  ASSERT_NE(other, nullptr);

  DisplayElement* e = NewElement(set);
  EXPECT_EQ(AnimCommandDuration(e, 2, 50), 150);
  EXPECT_EQ(AnimCommandDuration(e, 9, 100), 200);  // missing: the first command's
  EXPECT_EQ(AnimCommandDuration(e, 0, 100), 0);
  AnimSetCommand(e, 2, 0, 100);
  // A command that is playing reports the duration fixed when it started, at speed 100, and
  // ignores the argument: 10 would otherwise give 30.
  EXPECT_EQ(AnimCommandDuration(e, 2, 10), 300);  // the current command's own
  EXPECT_EQ(AnimHasCommand(e, 1), 1);
  EXPECT_EQ(AnimHasCommand(e, 0), 1);
  EXPECT_EQ(AnimHasCommand(e, 5), 0);

  // A missing command falls back to the first.
  AnimSetCommand(e, 5, 0, 100);
  EXPECT_EQ(e->sequence, set->commands[0].sequence);
  EXPECT_EQ(FrameOf(e->image), 0);

  // Without force the current command is left as it is; -1 restarts it.
  AnimSetCommand(e, 1, 1, 100);
  GameInfo.GameClockMs = 100;
  AnimStep(e, 100);
  EXPECT_EQ(e->frameIndex, 1);
  EXPECT_EQ(AnimPastEventFrame(e), 1);
  AnimSetCommand(e, 1, 0, 100);
  EXPECT_EQ(e->frameIndex, 1);
  AnimSetCommand(e, -1, 0, 100);
  EXPECT_EQ(e->frameIndex, 0);
  EXPECT_EQ(AnimPastEventFrame(e), 0);
  AnimShowLastFrame(e);
  EXPECT_EQ(FrameOf(e->image), 1);
  EXPECT_EQ(e->frameIndex, 0);

  // -2 holds; 0 hides; a pending set takes over at the next start.
  AnimSetCommand(e, -2, 0, 100);
  EXPECT_EQ(e->command, -2);
  // The swap waits for the next start. The image then comes out as table frame 4, the one frame of
  // the second set, after the four of the first.
  e->pendingAnim = other;
  AnimSetCommand(e, 7, 0, 100);
  EXPECT_EQ(e->anim, other);
  EXPECT_EQ(e->pendingAnim, nullptr);
  EXPECT_EQ(FrameOf(e->image), 4);
  AnimSetCommand(e, 0, 0, 100);
  EXPECT_EQ(e->command, 0);
  EXPECT_EQ(DisplayElementIsShown(e), 0);
  EXPECT_EQ(AnimIsFinished(e), 0);

  // No set: starts and steps do nothing.
  DisplayElement* bare = NewElement(nullptr);
  AnimSetCommand(bare, 1, 1, 100);
  AnimStep(bare, 100);
  EXPECT_EQ(bare->image, nullptr);
  EXPECT_EQ(AnimHasCommand(bare, 3), 0);
  EXPECT_EQ(AnimCommandDuration(bare, 3, 100), 0);
}

// Each bad file is refused whole: no frames are kept and the set stays
// empty.
TEST_F(Anims, BadFilesAreRefused) {
  // Gives each case a fresh copy, so a spoiled field does not carry over. Frame 1 is the 5 x 3
  // block and gets a shadow of that size.
  auto good = [] {
    AniFile a = BaseFile();
    AddBlocks(a, 3);
    a.frames[1].shadow = testkit::AniBlock(5, 3, 1, true).shadow;
    a.commands.push_back(AniSequence(1, 1, 3, 2, 100, 0, false));
    AniCommand borrowed;
    borrowed.id = 2;
    borrowed.kind = 2;
    a.commands.push_back(borrowed);
    return a;
  };
  struct Case {
    const char* what;
    std::function<void(AniFile&)> spoil;
  };
  // In the image bytes, index 4 is the low byte of the first row's offset and index 11 is that
  // row's run length, since row data starts at 4 + 2 * 3 = 10. A run of 9 is more than the widths
  // of 4 and 5 it is tried on.
  const Case cases[] = {
      {"frame index beyond the frames", [](AniFile& a) { a.commands[0].frames[4].second = 3; }},
      {"no frames but a frame used", [](AniFile& a) { a.frames.clear(); a.frameCountField = 0xFFFFFFFF; }},
      {"zero frames per direction", [](AniFile& a) { a.commands[0].framesPerDir = 0; }},
      {"zero directions", [](AniFile& a) { a.commands[0].dirCount = 0; a.commands[0].frames.clear(); }},
      {"more frames per direction than a byte counts",
       [](AniFile& a) { a.commands[0] = AniSequence(1, 1, 256, 1, 10, 0, false); }},
      {"command id 0", [](AniFile& a) { a.commands[0].id = 0; }},
      {"command id beyond the offset table", [](AniFile& a) { a.commands[0].id = 1000; }},
      {"next command beyond the table", [](AniFile& a) { a.commands[0].next = 4000; }},
      {"size product beyond the file", [](AniFile& a) {
         // Each count fits its own field; it is their product, over eight million entries, that
         // asks for more than the file has.
         a.commands[0].framesPerDir = 255;
         a.commands[0].dirCount = 32767;
       }},
      {"directions beyond 16 bits", [](AniFile& a) { a.commands[0].dirCount = 65535; }},
      {"image wider than its frame", [](AniFile& a) { a.frames[0].width = 3; }},
      {"image taller than its frame", [](AniFile& a) { a.frames[2].height = 4; }},
      {"shadow of another size", [](AniFile& a) { a.frames[1].shadow = testkit::AniBlock(4, 3, 1, true).shadow; }},
      {"image runs past its width", [](AniFile& a) { a.frames[0].image[11] = 9; }},
      {"image row offset beyond the image", [](AniFile& a) { a.frames[0].image[4] = 200; }},
      {"shadow runs past its width", [](AniFile& a) { a.frames[1].shadow[11] = 9; }},
      {"negative attach point count", [](AniFile& a) {
         a.frames[0].attachList = true;
         // Read as a signed 16-bit number, 0xFFFF is -1. The list form is switched on because it
         // is the one that carries a count.
         a.frames[0].pointCountField = 0xFFFF;
       }},
      {"frame count beyond the file", [](AniFile& a) { a.frameCountField = 0x7FFFFFFF; }},
      {"command count beyond the file", [](AniFile& a) { a.commandCountField = 0x10000; }},
      {"borrowed first command without a set", [](AniFile& a) { std::swap(a.commands[0], a.commands[1]); }},
  };
  // Two good frames go in first, so the table is not empty: a refusal has to leave exactly these 2
  // and drop whatever it had added.
  AniFile first = BaseFile();
  AddBlocks(first, 2);
  first.commands.push_back(AniSequence(1, 1, 2, 1, 100, 0, false));
  ASSERT_NE(Load(first), nullptr);
  for (const Case& c : cases) {
    AniFile a = good();
    c.spoil(a);
    Anim set{};
    std::vector<uint8_t> bytes = testkit::WriteAni(a);
    EXPECT_EQ(AnimLoadBytes(bytes.data(), bytes.size(), "bad.ani", &set, nullptr, 10, 0x08), 0) << c.what;
    EXPECT_EQ(set.commandCount, 0) << c.what;
    EXPECT_EQ(set.commands, nullptr) << c.what;
    EXPECT_EQ(AnimFrameCount(), 2) << c.what;
    EXPECT_STRNE(AnimLoadError(), "") << c.what;
  }
  // The unspoilt file loads, so each case fails for its own fault.
  ASSERT_NE(Load(good()), nullptr) << AnimLoadError();
  EXPECT_STREQ(AnimLoadError(), "");

  // Every truncation of a good file is refused.
  std::vector<uint8_t> bytes = testkit::WriteAni(good());
  // Lengths run from 0 to one byte short of the file. The table holds 2 + 3 = 5 frames by now, and
  // no partial load may leave more behind.
  for (size_t n = 0; n < bytes.size(); ++n) {
    Anim set{};
    EXPECT_EQ(AnimLoadBytes(bytes.data(), n, "cut.ani", &set, nullptr, 10, 0x08), 0) << n;
    EXPECT_EQ(AnimFrameCount(), 5) << n;
  }
}

TEST_F(Anims, ElementsDrawAtTheirPlaceThroughTheArmyRemap) {
  AniFile a = BaseFile();
  std::vector<uint8_t> pixels = {3, 3, 60, 0, 3, 61};  // 3 x 2, colour 3 an army slot
  a.frames.push_back(testkit::AniFrameFromPixels(3, 2, pixels, 1, 1, false));
  a.commands.push_back(AniSequence(1, 1, 1, 1, 100, 0, false));
  Anim* army = Load(a, nullptr, 0x10);
  Anim* plain = Load(a, nullptr, 0x08);
  ASSERT_NE(army, nullptr);
  ASSERT_NE(plain, nullptr);
  uint8_t remap[256];
  for (int i = 0; i < 256; ++i) remap[i] = uint8_t(i < 10 ? 200 + i : i);

  MapState.ScreenRect = Rect{100, 50, 900, 650};
  for (Anim* set : {army, plain}) {
    DisplayElement* e = NewElement(set);
    e->position = PackPoint(150, 80);
    e->lift = 5;
    // Both elements carry the table, but only the frames loaded with 0x10 are drawn through it.
    e->remap = remap;
    AnimSetCommand(e, 1, 0, 100);
    ASSERT_NE(e->image, nullptr);
    DispUpdateElement(e, 1, &MapDisplayGrid);
    // The hotspot is (1, 1): left is 150 - 1 = 149, and top is 80 - 1 less the lift of 5, which is
    // 74.
    EXPECT_EQ(e->imageRect.left, 149);
    EXPECT_EQ(e->imageRect.top, 74);
    FillSurface(BackBuffer, 1);
    SetDrawSurface(BackBuffer);
    ASSERT_EQ(LockSurface(BackBuffer), 1);
    // Clipped at the image's second column.
    DisplayElementDraw(e, Rect{150, 0, 2000, 2000});
    UnlockSurface();
    const bool armySet = set == army;
    // Surface positions subtract the corner of ScreenRect: 149 - 100 = 49 and 74 - 50 = 24. The
    // clip begins at map column 150, so column 49 keeps the fill colour.
    EXPECT_EQ(PixelOf(BackBuffer, 49, 24), 1);                          // clipped away
    EXPECT_EQ(PixelOf(BackBuffer, 50, 24), armySet ? 203 : 3);          // slot remapped
    EXPECT_EQ(PixelOf(BackBuffer, 51, 24), 60);
    EXPECT_EQ(PixelOf(BackBuffer, 50, 25), armySet ? 203 : 3);
    EXPECT_EQ(PixelOf(BackBuffer, 51, 25), 61);
    EXPECT_EQ(AnimFrameSprite(FrameOf(e->image))->remap, remap);
  }
}

TEST_F(Anims, DrawHooksSeeTheVisiblePartOfTheElement) {
  AniFile a = BaseFile();
  a.frames.push_back(AniBlock(10, 10, 70));
  a.commands.push_back(AniSequence(1, 1, 1, 1, 100, 0, false));
  Anim* set = Load(a);
  ASSERT_NE(set, nullptr);
  DisplayElement* e = NewElement(set);
  e->position = PackPoint(100, 100);  // hotspot (5, 9): image 95..105 x 91..101
  AnimSetCommand(e, 1, 0, 100);
  DispUpdateElement(e, 1, &MapDisplayGrid);
  // Static so that lambdas without captures can reach it. It outlives the test body, which is why
  // it is cleared before use.
  static std::vector<Rect> seen;
  seen.clear();
  e->preDraw = [](DisplayElement*, const Rect& r) { seen.push_back(r); };
  e->postDraw = [](DisplayElement*, const Rect& r) { seen.push_back(r); };
  ASSERT_EQ(LockSurface(BackBuffer), 1);
  DisplayElementDraw(e, Rect{98, 0, 300, 96});
  // Right edges are exclusive: this rectangle ends at 95, where the image begins, so neither hook
  // is called.
  DisplayElementDraw(e, Rect{0, 0, 95, 300});  // misses
  DisplayElementHide(e);
  DisplayElementDraw(e, Rect{0, 0, 300, 300});  // hidden
  UnlockSurface();
  // One call before and one after the first draw. The hooks get the visible part relative to the
  // image's corner: 98 - 95 = 3 to 10 across, and 0 to 96 - 91 = 5 down.
  ASSERT_EQ(seen.size(), 2u);
  for (const Rect& r : seen) {
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 5);
  }
}

}  // namespace
