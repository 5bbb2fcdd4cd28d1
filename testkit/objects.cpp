/*
 * Builds small object worlds for tests: solid-coloured pictures in archives made in memory, a
 * definition text run through the real parser, and saved-object bytes for fuzz seeds.
 * OpenObjectWorld joins the first two and then sets up the registries; ResetObjects takes that
 * state down again. The seeds reuse the same definition text, and their saved records use
 * categories and subtypes that it covers, except where a seed is meant to be wrong. The last two
 * functions create or alter single templates without going through the text.
 */
#include "testkit/objects.h"

#include <cstdio>
#include <cstring>

#include "shell/defparse.h"
#include "shell/fileio.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "testkit/archives.h"
#include "testkit/bytes.h"
#include "testkit/items.h"
#include "world/item.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/pathmover.h"

namespace testkit {

// Every picture is filled with colour index 1, and a mask, when asked for, covers the whole
// rectangle. Categories from 20 up go to the objects archive and lower ones to the shared archive;
// both are opened even if one has no records.
void OpenObjectImages(const std::vector<ObjectImage>& images) {
  Archive objects, shared;
  objects.fileId = kObjectsDatId;
  shared.fileId = kSharedDatId;
  for (const ObjectImage& i : images) {
    const std::vector<uint8_t> pixels(static_cast<size_t>(i.width) * i.height, 1);
    ArchiveRecord r = RleRecord(PackImageId(i.category, i.subtype, i.variant), pixels, i.width, i.height, kRleSmall);
    r.hotX = i.hotX;
    r.hotY = i.hotY;
    if (i.mask) r.mask = PackMaskBits(std::vector<uint8_t>(pixels.size(), 1), i.width, i.height);
    (i.category >= 20 ? objects : shared).records.push_back(r);
  }
  const std::vector<uint8_t> o = WriteArchive(objects), s = WriteArchive(shared);
  OpenDataFileFromBytes(kDataFileObjects, o.data(), o.size());
  OpenDataFileFromBytes(kDataFileShared, s.data(), s.size());
}

// The parser reads a FILE, so the text goes through a temporary one. Returns the parser's result,
// or 0 when no temporary file can be made; sorting and link counting run whatever the parser
// returned.
int ReadObjectDefinitions(const std::string& text) {
  FILE* stream = tmpfile();
  if (!stream) return 0;
  std::fwrite(text.data(), 1, text.size(), stream);
  // Writing left the position at the end; without this the parser would find nothing to read.
  std::rewind(stream);
  const int done = DefParseStream(stream);
  SortObjectDefs();
  CountObjectLinks();
  return done;
}

// Columns follow the heading line: the rocks row has subtype 1, 10 hit points, height 8 and
// movement 15. Each literal needs its own newline, or two rows would join into one. The text also
// serves as the "world" fuzz seed, so a change here changes that seed.
const char* const kObjectWorldDefinitions =
    "# kind subtype variant links flags hit-points height movement depth float armour value11\n"
    "rocks 1 0 0 0x1 10 8 15 0 0 0 0\n"
    "wall 2 0 0 0x1 40 20 15 0 0 0 0\n"
    "wall 2 1 0 0x1 25 12 15 0 0 0 0\n"
    "building 1 0 0 0x1 50 30 15 0 0 2 0\n"
    "building 2 0 0 0x1 50 30 0 0 0 2 0\n"
    "building 3 0 0 0x1 50 30 0 0 0 2 0\n"
    "pillbox 9 0 0 0x1 50 30 0 0 0 0 0\n"
    "link pillbox 9 building 1 0 0\n"
    "link pillbox 9 building 2 0 -20\n"
    "link pillbox 9 building 3 0 -40 1\n"
    "trees 1 0 0 0x11001 20 30 15 0 0 0 0\n"
    "barrel 20 0 0 0x1 5 8 0 0 0 0 0\n"
    "barrel 0 0 0 0x1 1 4 0 0 0 0 0\n"
    "radar 1 0 0 0x1 30 20 15 0 0 0 0\n"
    "miscellaneous 7 0 0 0x1 30 10 0 0 0 0 0\n"
    "bridge 4 0 0 0x402001 200 4 -15 0 0 0 0\n"
    "extra bridge 4 12\n";

// All these categories are 20 or above, so the shared archive stays empty. Entries with three
// numbers leave size and hot spot at the defaults of ObjectImage.
void OpenObjectWorld() {
  std::vector<ObjectImage> images = {
      {20, 1, 0, 16, 16, 8, 8, true}, {26, 2, 0, 32, 16, 16, 8}, {26, 2, 1, 32, 16, 16, 8}, {37, 1, 0, 32, 32, 16, 24},
      {37, 2, 0, 32, 32, 16, 24},     {37, 3, 0, 32, 32, 16, 24}, {22, 1, 0, 16, 32, 8, 30}, {29, 20, 0},
      {29, 11, 0, 8, 8, 4, 4},        {42, 1, 0},                 {42, 1, 2},                 {43, 7, 0},
      {43, 7, 1},                     {27, 4, 0, 64, 24, 32, 12, true}};
  for (int v = 0; v <= 9; ++v) images.push_back({29, 12, v, 8, 8, 4, 4});
  OpenObjectImages(images);
  ReadObjectDefinitions(kObjectWorldDefinitions);
  InitObjectRegistries();
}

// Fields are written in a fixed order with zeros for those the fixture does not set, so adding,
// dropping or resizing one shifts all that follow.
std::vector<uint8_t> SavedObjectSection(const SavedObjectFixture& o) {
  Bytes b;
  b.I32(-1);  // the template's slot
  b.U8(static_cast<uint8_t>(o.movementCost));
  b.Zeros(3);
  b.I32(o.damageVariant);
  b.I32(o.animVariant);
  b.U32(o.linkParent);
  b.U32(o.firstChild);
  b.U32(o.nextSibling);
  b.I32(o.script);
  b.Zeros(12);  // script state, frame and next frame time
  b.I16(o.category);
  b.I16(o.subtype);
  b.Zeros(4);
  b.Zeros(4);  // sound row and explosion type
  b.U32(o.id);
  // x fills the high half and y the low half: 300, 200 gives 0x012C00C8. The 16-bit casts keep a
  // negative y from spilling its sign bits into x.
  b.U32(static_cast<uint32_t>(static_cast<uint16_t>(o.x)) << 16 | static_cast<uint16_t>(o.y));
  return b.data;
}

// Returns seeds for "objdefs" (definition text) or "objsection" (saved items), and an empty list
// for any other target.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ObjectFuzzSeeds(std::string_view target) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  if (target == "objdefs") {
    seeds.push_back({"world", std::vector<uint8_t>(kObjectWorldDefinitions,
                                                   kObjectWorldDefinitions + std::strlen(kObjectWorldDefinitions))});
    // Fences 1 and 2 link to each other and fence 2 also links to itself, so following links
    // without a check would never end.
    const std::string cycle = "fence 1 0 0 0x1 5 8 0 0 0 0 0\nfence 2 0 0 0x1 5 8 0 0 0 0 0\n"
                              "link fence 1 fence 2 0 0\nlink fence 2 fence 1 4 4\nlink fence 2 fence 2 8 8\n";
    seeds.push_back({"cycle", std::vector<uint8_t>(cycle.begin(), cycle.end())});
    // One number short: the row stops after armour, with no value11.
    const std::string bad = "rocks 1 0 0 0x1 10 8 15 0 0 0\n";
    seeds.push_back({"bad-short", std::vector<uint8_t>(bad.begin(), bad.end())});
    return seeds;
  }
  if (target != "objsection") return seeds;
  // Writes the position into both the item header and the object section, so the two agree.
  auto record = [](uint32_t uid, int16_t x, int16_t y, int health, const SavedObjectFixture& o) {
    SavedItemFixture h;
    h.uid = uid;
    h.x = x;
    h.y = y;
    h.health = health;
    SavedObjectFixture f = o;
    f.x = x;
    f.y = y;
    return SavedItemRecord(h, SavedObjectSection(f));
  };
  SavedObjectFixture rock;
  rock.category = 20;
  rock.subtype = 1;
  // Category sits from bit 19 and subtype from bit 7, so 20 and 1 give 0xA00080. A copied fixture
  // needs a new id along with a new category or subtype.
  rock.id = (20u << 19) | (1u << 7);
  rock.movementCost = 15;
  SavedObjectFixture wall = rock;
  wall.category = 26;
  wall.subtype = 2;
  wall.id = (26u << 19) | (2u << 7);
  wall.damageVariant = 1;
  SavedObjectFixture base = rock;
  base.category = 37;
  base.id = (37u << 19) | (1u << 7);
  // Links are item uids: base is saved as 1002 and roof as 1003 below, so renumbering the records
  // means changing these too.
  base.firstChild = 1003;
  SavedObjectFixture roof = base;
  roof.subtype = 2;
  roof.id = (37u << 19) | (2u << 7);
  roof.firstChild = 0;
  roof.linkParent = 1002;
  roof.nextSibling = 1002;  // a chain that loops back
  SavedItemFixture notice;
  notice.type = 8;
  notice.uid = 1004;
  seeds.push_back({"objects", ItemsSection({record(1000, 200, 200, 10, rock), record(1001, 300, 200, 12, wall),
                                            record(1002, 400, 300, 50, base), record(1003, 400, 280, 50, roof),
                                            SavedItemRecord(notice, {})})
                                  .data});
  SavedObjectFixture badFrame = wall;
  badFrame.damageVariant = 300;
  seeds.push_back({"left-out-frame", ItemsSection({record(1000, 200, 200, 10, badFrame)}).data});
  // Only the id changes; the category and subtype fields still say 20 and 1.
  SavedObjectFixture unknown = rock;
  unknown.id = (99u << 19) | (1u << 7);
  seeds.push_back({"left-out-id", ItemsSection({record(1000, 200, 200, 10, unknown)}).data});
  std::vector<uint8_t> cut = ItemsSection({record(1000, 200, 200, 10, rock)}).data;
  // Shortened after it is built, so everything ahead of the cut reads as in the whole section.
  cut.resize(cut.size() - 12);
  seeds.push_back({"left-out-cut", cut});
  return seeds;
}

// Goes back through the steps of OpenObjectWorld: registries first, then definitions, with the
// data files closed later.
void ResetObjects() {
  FreeObjectRegistries();
  FreeObjectDefs();
  PathMoversReset();
  ObjectsReset();
  CloseDataFiles();
  FreeAllSprites();
}

// Returns the index of the new template, or a negative value on failure. Both numbers are stored
// in 16 bits, so they should stay within 32767.
int AddObjectTemplate(uint32_t id, int hitPoints, int height) {
  ObjectTemplate* t = NewObjectTemplate(ObjIdCategory(id), id, -1, -8, -8, 8, 8);
  if (!t) return -1;
  t->hitPoints = static_cast<int16_t>(hitPoints);
  t->height = static_cast<int16_t>(height);
  const int index = RegisterObjectTemplate(t);
  // A template that was not registered still belongs to this function and is freed here.
  if (index < 0) TrackedFree(t);
  return index;
}

// The value lives in the template, so it changes for every object that shares the template index.
// An item without object fields or a template is left alone.
void SetTemplatePassThrough(Item* item, int value) {
  const ObjectFields* o = ObjectFieldsOf(item);
  if (ObjectTemplate* t = o ? ObjectTemplateAt(o->templateIndex) : nullptr) t->value13 = value;
}

}  // namespace testkit
