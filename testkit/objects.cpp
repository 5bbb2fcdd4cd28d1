#include "testkit/objects.h"

#include <cstdio>

#include "shell/defparse.h"
#include "shell/fileio.h"
#include "shell/sprite.h"
#include "testkit/archives.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/pathmover.h"

namespace testkit {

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

int ReadObjectDefinitions(const std::string& text) {
  FILE* stream = tmpfile();
  if (!stream) return 0;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  const int done = DefParseStream(stream);
  SortObjectDefs();
  CountObjectLinks();
  return done;
}

void ResetObjects() {
  FreeObjectRegistries();
  FreeObjectDefs();
  PathMoversReset();
  ObjectsReset();
  CloseDataFiles();
  FreeAllSprites();
}

}  // namespace testkit
