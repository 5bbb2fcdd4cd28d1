#pragma once
// Object worlds for tests: the images of object ids in the image archives
// (opened from memory) and object definition text read by the definition
// parser.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Item;

namespace testkit {

struct ObjectImage {
  int category = 0, subtype = 0, variant = 0;
  int width = 16, height = 16;
  int hotX = 0, hotY = 0;
  bool mask = false;  // a collision mask covering the whole image
};

// objects.dat (categories 20 and up) and shared.dat (the others) holding
// solid images of colour 1, opened from memory.
void OpenObjectImages(const std::vector<ObjectImage>& images);
// Definition lines read as a definition file; the tables are sorted and
// the links counted afterwards. 1 when every line was taken.
int ReadObjectDefinitions(const std::string& text);
// The object world of the fuzz targets: pictures and definitions of a
// rock, a wall with a damage frame, a tower of three LINK pieces, a burning
// tree, explosives, a radar and a car, and the registries made.
extern const char* const kObjectWorldDefinitions;
void OpenObjectWorld();

// An object's saved section: its fields, its template's id and position
// (x in the high half, y less the picture's lift in the low half).
struct SavedObjectFixture {
  int8_t movementCost = 0;
  int32_t damageVariant = 0, animVariant = 0;
  uint32_t linkParent = 0, firstChild = 0, nextSibling = 0;
  int32_t script = -1;
  int16_t category = 0, subtype = 0;
  uint32_t id = 0;
  int16_t x = 100, y = 100;
};
std::vector<uint8_t> SavedObjectSection(const SavedObjectFixture& object);

// Seeds of the fuzz targets "objsection" (items sections of objects) and
// "objdefs" (definition files).
std::vector<std::pair<std::string, std::vector<uint8_t>>> ObjectFuzzSeeds(std::string_view target);

// Registers a template of the object id with no pictures and the given hit
// points and height; its registry index, or -1.
int AddObjectTemplate(uint32_t id, int hitPoints, int height);
// Sets the pass-through value (the low byte of value 13) of an object's or
// weapon item's template.
void SetTemplatePassThrough(Item* item, int value);

// Every object module back to its start: definitions, registries, path
// movers, notice count, archives and sprites.
void ResetObjects();

}  // namespace testkit
