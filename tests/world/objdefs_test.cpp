/*
 * Checks the reader for object definition text and the registries of graphic sets and templates
 * built from it. ObjectDefs routes lines through a recording handler, so a test can feed one line
 * and compare the parser's return code, then look up what was stored. Registries takes that
 * handler away again and pairs definitions with test pictures to make templates. Definitions,
 * links, pictures and FlatMap are global state, so the fixtures reset them around each test.
 * Within a test they build up, and later lines are judged against what earlier ones stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/deffiles.h"
#include "shell/defparse.h"
#include "shell/fileio.h"
#include "shell/level.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "testkit/harness.h"
#include "testkit/objects.h"
#include "world/objdefs.h"

namespace {

// Kept at file level because the handler is a plain function with no context argument; Line()
// reads the result from here after the reader returns.
int gLastResult = 0;

// Every keyword goes to its own handler; the result of the last is kept.
int Recording(int32_t id, char* line) {
  // Whatever is neither a link nor an extra line counts as a definition, so type words such as
  // rocks or bridge need no case of their own.
  gLastResult = id == kKeywordLink ? DefLinkParse(id, line) : id == kKeywordExtra ? DefExtraParse(id, line)
                                                                                   : DefObjParse(id, line);
  return gLastResult;
}

class ObjectDefs : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    testkit::ResetObjects();
    DefSetTestHandler(Recording);
  }
  void TearDown() override {
    DefSetTestHandler(nullptr);
    // Some tests switch to a flat map, which halves heights and elevations as they are read; left
    // set, it would change the numbers of later tests.
    FlatMap = 0;
    testkit::ResetObjects();
  }
  // The handler's result for one line.
  static int Line(const std::string& line) {
    // The preset -1 differs from each code the tests expect, so a line that never reaches the
    // handler cannot pass for success with the result of the line before.
    gLastResult = -1;
    testkit::ReadObjectDefinitions(line + "\n");
    return gLastResult;
  }
};

TEST_F(ObjectDefs, DefinitionLinesNeedElevenValuesAndTakeFourMore) {
  // A failing line returns the position of the word that stopped it, counting the keyword as 1.
  // The x is word 2, wide is the ninth value and so word 10, and a missing eleventh value gives
  // 12. Success is 0.
  struct Case {
    const char* line;
    int result;
  } cases[] = {
      {"rocks 1 2 9 0x1 10 8 3 5 1.5 2", 12},  // value 11 missing
      {"rocks x 2 9 0x1 10 8 3 5 1.5 2 7", 2},
      {"rocks 1 2 9 0x1 10 8 3 5 wide 2 7", 10},
      {"trees 1 2 9 0x1 10 8 3 5 1.5 2 7", 0},
      {"bridge 1 2 9 0x1 10 8 3 5 1.5 2 7 4 5 6 18", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Line(c.line), c.result) << c.line;
  // The three refused rocks lines store nothing, so the trees and bridge lines are the two
  // definitions counted.
  ASSERT_EQ(ObjectDefCount(), 2);
  const ObjectDef* tree = FindObjectDef(22, 1, 2);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->linkCount, 0);  // read and replaced
  EXPECT_EQ(tree->flags, 1u);
  EXPECT_EQ(tree->hitPoints, 10);
  EXPECT_EQ(tree->height, 8);
  EXPECT_EQ(tree->partFloat, 1.5f);
  EXPECT_EQ(tree->value11, 7);
  // The trees line stops after value 11, so the optional values behind it stay at 0; the bridge
  // line below supplies 4, 5, 6 and 18 for them.
  EXPECT_EQ(tree->explosionType, 0);
  EXPECT_EQ(tree->soundRow, 0);
  const ObjectDef* bridge = FindObjectDef(27, 1, 2);
  EXPECT_EQ(bridge->footprintValue, 4);
  EXPECT_EQ(bridge->value13, 5);
  EXPECT_EQ(bridge->explosionType, 6);
  EXPECT_EQ(bridge->soundRow, 18);
  // A second line for the same id is ignored.
  EXPECT_EQ(Line("trees 1 2 0 0x1 99 8 3 5 1.5 2 7"), 0);
  // The ignored line still returned 0, so the return code alone does not show that something was
  // stored. The first definition keeps its 10 hit points instead of taking 99.
  EXPECT_EQ(FindObjectDef(22, 1, 2)->hitPoints, 10);
  // On a flat map heights are halved, rounded up.
  FlatMap = 1;
  EXPECT_EQ(Line("wall 1 0 0 0x1 10 9 3 5 1.5 2 7"), 0);
  // Height 9 becomes (9 + 1) / 2 = 5.
  EXPECT_EQ(FindObjectDef(26, 1, 0)->height, 5);
}

TEST_F(ObjectDefs, LookupsFallBackToSubtypeZero) {
  ASSERT_EQ(testkit::ReadObjectDefinitions("ground 0 0 0 0 1 0 0 0 0 0 0\nground 0 2 0 0 2 0 0 0 0 0 0\n"
                                           "ground 7 0 0 0 3 0 0 0 0 0 0\n"),
            1);
  // The search tries the exact id, then subtype 0 with the same variant, then subtype 0 variant 0.
  // So 7, 2 finds the definition with 2 hit points although 7, 0 exists, and 7, 5 ends at the one
  // with 1, not at the 3 of its own subtype.
  struct Case {
    int subtype, variant, hitPoints;
  } cases[] = {{7, 0, 3}, {7, 2, 2}, {7, 5, 1}, {3, 2, 2}};
  for (const Case& c : cases) EXPECT_EQ(FindObjectDef(23, c.subtype, c.variant)->hitPoints, c.hitPoints);
  // The fallback stays within the category: nothing is defined for 24, so the lookup gives null.
  EXPECT_EQ(FindObjectDef(24, 0, 0), nullptr);
}

TEST_F(ObjectDefs, LinksAreNumberedPerParentAndCounted) {
  ASSERT_EQ(testkit::ReadObjectDefinitions("building 4 0 0 0x1 10 8 0 0 0 0 0\n"
                                           "link building 4 wall 2 0 0\n"
                                           "link building 4 wall 3 10 -20 1\n"
                                           "link pillbox 1 wall 3 0 0\n"),
            1);
  // The pillbox link is stored although no pillbox is defined. It has its own numbering, so the
  // building's links keep indexes 0 and 1.
  ASSERT_EQ(ObjectLinkCount(), 3);
  const ObjectLink* second = FindObjectLink(MakeObjId(37, 4, 0), 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->child, MakeObjId(26, 3, 0));
  EXPECT_EQ(second->dx, 10);
  EXPECT_EQ(second->dy, -20);
  EXPECT_EQ(second->flags, 1);
  // The first link line has no seventh value, and its flags then read as 0.
  EXPECT_EQ(FindObjectLink(MakeObjId(37, 4, 0), 0)->flags, 0);
  EXPECT_EQ(FindObjectLink(MakeObjId(37, 4, 0), 2), nullptr);
  EXPECT_EQ(FindObjectDef(37, 4, 0)->linkCount, 2);
  // The codes again give the position of the failing word, with link as word 1: rock is not a type
  // word and gives 2, a missing x offset gives 6 and a missing y offset 7. The flags after them
  // may be left out.
  struct Case {
    const char* line;
    int result;
  } cases[] = {{"link rock 1 wall 2 0 0", 2},     {"link building x wall 2 0 0", 3},
               {"link building 1 link 2 0 0", 4}, {"link building 1 wall 0x 0 0", 5},
               {"link building 1 wall 2", 6},     {"link building 1 wall 2 0", 7}};
  for (const Case& c : cases) EXPECT_EQ(Line(c.line), c.result) << c.line;
  // None of the refused lines added a link.
  EXPECT_EQ(ObjectLinkCount(), 3);
}

TEST_F(ObjectDefs, ExtraLinesGiveEveryVariantAnElevation) {
  ASSERT_EQ(testkit::ReadObjectDefinitions("bridge 4 0 0 0x1 10 8 0 0 0 0 0\nbridge 4 3 0 0x1 10 8 0 0 0 0 0\n"
                                           "bridge 5 0 0 0x1 10 8 0 0 0 0 0\nextra bridge 4 7\n"),
            1);
  // The extra line names a subtype without a variant, so variants 0 and 3 of bridge 4 both get 7
  // while bridge 5 keeps 0.
  EXPECT_EQ(FindObjectDef(27, 4, 0)->elevation, 7);
  EXPECT_EQ(FindObjectDef(27, 4, 3)->elevation, 7);
  EXPECT_EQ(FindObjectDef(27, 5, 0)->elevation, 0);
  FlatMap = 1;
  EXPECT_EQ(Line("extra bridge 4 7"), 0);
  // Elevations are halved on a flat map like heights, rounding up: 7 becomes 4. The new line also
  // replaces the 7 set before.
  EXPECT_EQ(FindObjectDef(27, 4, 3)->elevation, 4);
  EXPECT_EQ(Line("extra boat 4 7"), 1);
  EXPECT_EQ(Line("extra bridge 4"), 4);
}

class Registries : public ObjectDefs {
 protected:
  // The base set-up must run first, since it installs the recording handler that is cleared here.
  void SetUp() override {
    ObjectDefs::SetUp();
    DefSetTestHandler(nullptr);
  }
};

TEST_F(Registries, TemplatesAreMadeOnFirstUseFromDefinitionAndPicture) {
  // An image entry is category, subtype, variant, width, height, hot spot x and y, then whether it
  // has mask data. Building 2 has a mask, building 3 has none.
  testkit::OpenObjectImages({{37, 2, 0, 40, 30, 10, 25, true}, {37, 3, 0, 20, 20, 10, 10}, {37, 9, 0}});
  ASSERT_EQ(testkit::ReadObjectDefinitions("building 2 0 0 0x4001 60 30 15 7 0.5 3 0 9 0 0 0\n"
                                           "building 3 0 0 0x1 60 30 15 7 0.5 3 0\n"
                                           "building 4 0 0 0x1 60 30 15 7 0.5 3 0\n"),
            1);
  const int hut = GetObjectTemplate(37, 2, 0);
  ASSERT_GE(hut, 0);
  // A second request finds the registered template and returns the same index, so the count stays
  // at 1.
  EXPECT_EQ(GetObjectTemplate(37, 2, 0), hut);
  EXPECT_EQ(ObjectTemplateCount(), 1);
  const ObjectTemplate* t = ObjectTemplateAt(hut);
  EXPECT_EQ(t->flags, 0x4001u);
  EXPECT_EQ(t->hitPoints, 60);
  EXPECT_EQ(t->armour, 3);
  EXPECT_EQ(t->footprintValue, 9);
  EXPECT_EQ(t->partFloat, 0.5f);
  // The box is the picture placed round its hot spot: 40 x 30 with the hot spot at 10, 25 runs
  // from -10 to 30 across and from -25 to 5 down.
  const Rect box = TemplateBox(hut);
  EXPECT_EQ(box.left, -10);
  EXPECT_EQ(box.top, -25);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 5);
  const GraphicSet* set = GraphicSetAt(t->graphicSetIndex);
  EXPECT_EQ(set->parts[0].depth, 7);
  ASSERT_NE(TemplateCollisionMask(hut), nullptr);
  EXPECT_EQ(TemplateCollisionMask(hut)->width, 40);
  // Without mask data the set's box is 16 pixels round the position.
  const GraphicSet* plain = GraphicSetAt(ObjectTemplateAt(GetObjectTemplate(37, 3, 0))->graphicSetIndex);
  EXPECT_EQ(plain->mask.bits, nullptr);
  EXPECT_EQ(plain->box[0], -16);
  EXPECT_EQ(plain->box[3], 16);
  // No definition (37, 9 has a picture) or no picture (37, 4): no template.
  EXPECT_EQ(GetObjectTemplate(37, 9, 0), -1);
  EXPECT_EQ(GetObjectTemplate(37, 4, 0), -1);
  // Sets and templates are registered once per id.
  GraphicPart part{nullptr, 0, 0, 0};
  EXPECT_EQ(NewGraphicSet(0, &part, MakeObjId(37, 5, 0)), nullptr);
  GraphicSet* again = NewGraphicSet(1, &part, MakeObjId(37, 2, 0));
  // The id was registered when the hut's template was made. A refused set is still the caller's
  // and has to be freed here, as does the refused template below.
  EXPECT_EQ(RegisterGraphicSet(again), -1);
  FreeGraphicSet(again);
  ObjectTemplate* twice = NewObjectTemplate(37, MakeObjId(37, 2, 0), 0, 0, 0, 1, 1);
  EXPECT_EQ(RegisterObjectTemplate(twice), -1);
  TrackedFree(twice);
}

TEST_F(Registries, TheBuiltInTemplates) {
  std::vector<testkit::ObjectImage> images = {{19, 0, 0}, {19, 1, 0, 4, 4, 0, 0}, {19, 2, 0}, {29, 11, 0},
                                              {29, 12, 9}, {29, 13, 0}, {45, 4, 0, 20, 10, 0, 0},
                                              {45, 16, 0, 20, 10, 1, 1}, {45, 30, 0, 30, 30, 0, 0}};
  // A picture for every type past the weapon tables: never used.
  for (int s = 117; s <= 120; ++s) images.push_back({45, s, 0, 50, 50, 0, 0});
  testkit::OpenObjectImages(images);
  // The pictures must be open before this call, because the built-in templates take their sprites
  // from them. No definition text is read in this test.
  InitObjectRegistries();
  const int camera = FindObjectTemplate(19, 0, 0);
  ASSERT_GE(camera, 0);
  EXPECT_EQ(ObjectTemplateAt(camera)->category, kCategoryNone);
  EXPECT_EQ(TemplateBox(camera).left, -20);
  EXPECT_EQ(TemplateBox(camera).bottom, 35);
  EXPECT_EQ(TemplateBox(FindObjectTemplate(19, 2, 0)).right, 1);
  const GraphicSet* dot = GraphicSetAt(ObjectTemplateAt(FindObjectTemplate(19, 1, 0))->graphicSetIndex);
  // The 4 x 4 picture has its hot spot at 0, 0, and the part is shifted by half its width to
  // centre it.
  EXPECT_EQ(dot->parts[0].dx, -2);
  EXPECT_EQ(dot->parts[0].depth, 1500);
  EXPECT_EQ(CameraObjectId, MakeObjId(19, 0, 0));
  EXPECT_EQ(TimedChargeObjectId, MakeObjId(29, 12, 9));
  EXPECT_EQ(ObjectTemplateAt(FindObjectTemplate(29, 13, 0))->category, kCategoryBarrel);
  // Power-ups: their own picture or picture 4, centred outside 15..19.
  auto sprite = [](int subtype) {
    const ObjectTemplate* t = ObjectTemplateAt(FindObjectTemplate(45, subtype, 0));
    return t ? GraphicSetAt(t->graphicSetIndex)->parts[0].sprite : nullptr;
  };
  ASSERT_NE(sprite(30), nullptr);
  EXPECT_EQ(sprite(30)->key, MakeSpriteKey(45, 30, 0));
  // The 30-pixel picture came with its hot spot at 0; centring moves it to 15.
  EXPECT_EQ(sprite(30)->hotX, 15);
  EXPECT_EQ(sprite(7), sprite(4));
  // Subtypes 0 and 1 never appear and have nothing earlier to reuse: they
  // take picture 4, so a trooper can still be armed from subtype 1.
  EXPECT_EQ(sprite(0), sprite(4));
  EXPECT_EQ(sprite(1), sprite(4));
  EXPECT_EQ(sprite(16)->hotX, 1);  // kept
  for (int s = 117; s <= 120; ++s) EXPECT_EQ(sprite(s), sprite(116)) << s;
  // The picture is 30 wide, so a box taken from it would start at -15; -16 is the fixed box used
  // when there is no mask data.
  EXPECT_EQ(TemplateBox(FindObjectTemplate(45, 30, 0)).left, -16);
}

}  // namespace
