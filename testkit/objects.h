#pragma once
// Object worlds for tests: the images of object ids in the image archives
// (opened from memory) and object definition text read by the definition
// parser.
#include <cstdint>
#include <string>
#include <vector>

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
// Every object module back to its start: definitions, registries, path
// movers, notice count, archives and sprites.
void ResetObjects();

}  // namespace testkit
