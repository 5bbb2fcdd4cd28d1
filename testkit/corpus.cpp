/*
 * Builds the named sample inputs that fuzz targets start from. FuzzSeeds picks one builder by
 * target name; the builder fills an in-memory description, has a fixture writer turn it into bytes
 * and appends these under the seed's name. The bytes are made at the push, so a builder may go on
 * changing the same description for its next seed, and a field that is not set back carries over.
 * Pictures come from Shape, whose arithmetic gives the same pixels on every run.
 */
#include "testkit/corpus.h"

#include "testkit/ani.h"
#include "testkit/archives.h"
#include "testkit/bitmaps.h"
#include "testkit/deffiles.h"
#include "testkit/wav.h"

namespace testkit {

namespace {

// Leaves every third pixel along a row at 0 and gives the others values in 1..colours, so pictures
// hold both gaps and runs. With colours 15, pixel (0,0) is 0 and pixel (1,0) is 1 + 5 % 15 = 6.
// colours must lie in 1..255: zero would divide by zero, and larger values would wrap in the byte.
std::vector<uint8_t> Shape(int w, int h, int colours) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x + y) % 3 != 0) p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(1 + (x * 5 + y) % colours);
  return p;
}

// n should not exceed 256, since the level is cut to a byte and would start again at 0.
std::vector<Rgb> Grey(int n) {
  std::vector<Rgb> c;
  for (int i = 0; i < n; ++i) c.push_back(Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  return c;
}

std::vector<Seed> BmpSeeds() {
  std::vector<Seed> seeds;
  BmpImage im;
  im.width = 7;
  im.height = 5;
  // Indices stay within 0..15, so the same pixels suit both the 16 greys and the 4-bit seed below.
  im.pixels = Shape(7, 5, 15);
  im.colours = Grey(16);
  im.hotX = 3;
  im.hotY = 2;
  seeds.push_back({"bottom-up-8bit.bmp", WriteBmp(im)});
  im.topDown = true;
  im.imageSizeZero = true;
  seeds.push_back({"top-down-8bit-size0.bmp", WriteBmp(im)});
  // Both flags go back first, so the 4-bit seed differs from the first one in its depth alone.
  im.topDown = false;
  im.imageSizeZero = false;
  im.bits = 4;
  seeds.push_back({"4bit.bmp", WriteBmp(im)});
  std::vector<uint8_t> covered(19 * 4);
  // Covers each pixel whose index is a multiple of 5. The width of 19 is no multiple of 8, so a
  // row ends partway through a byte.
  for (size_t i = 0; i < covered.size(); ++i) covered[i] = (i * 7) % 5 == 0;
  seeds.push_back({"mask-1bit.bmp", WriteMaskBmp(covered, 19, 4)});
  seeds.push_back({"palette.bmp", WritePaletteBmp(StandardPalette())});
  // Back to 8 bits, which leaves the header size as the only change from the first seed.
  im.bits = 8;
  im.infoSize = 108;
  seeds.push_back({"bad-v4-header.bmp", WriteBmp(im)});
  // A menu screen of the size the game shows.
  BmpImage screen;
  screen.width = 640;
  screen.height = 480;
  screen.pixels = Shape(640, 480, 255);
  screen.colours = StandardPalette();
  seeds.push_back({"screen-640x480.bmp", WriteBmp(screen)});
  return seeds;
}

std::vector<Seed> ArchiveSeeds() {
  std::vector<Rgb> palette = StandardPalette();
  std::vector<Seed> seeds;

  Archive title;
  title.fileId = kTitleDatId;
  title.colours = ArchiveColours(palette);
  std::vector<uint8_t> raw = Shape(6, 4, 200);
  ArchiveRecord r = RawRecord(PackImageId(1, 0, 0), raw, 6, 4);
  r.hotX = 2;
  title.records.push_back(r);
  std::vector<uint8_t> small = Shape(12, 5, 200);
  title.records.push_back(RleRecord(PackImageId(1, 1, 0), small, 12, 5, kRleSmall));
  seeds.push_back({"title.dat", WriteArchive(title)});

  Archive shared;
  shared.fileId = kSharedDatId;
  shared.colours = ArchiveColours(palette);
  std::vector<uint8_t> wide(300 * 2, 0);
  // Row 0 is filled in columns 280..299, after a gap too long for one byte to count; row 1 is
  // filled in columns 10..29, as 300 + 280 - 270 = 310. The cast turns 280..299 into 24..43, so no
  // filled pixel becomes 0.
  for (int x = 280; x < 300; ++x) wide[x] = wide[300 + x - 270] = static_cast<uint8_t>(x);
  shared.records.push_back(RleRecord(PackImageId(0, 2, 0), wide, 300, 2, kRleLarge));
  std::vector<uint8_t> army = Shape(9, 4, 12);
  ArchiveRecord a = RleRecord(PackImageId(10, 0, 1), army, 9, 4, kRleArmy);
  std::vector<uint8_t> cover(army.size());
  // Shadow and mask are both cut from this one outline, the non-zero pixels, so they agree with
  // the picture.
  for (size_t i = 0; i < army.size(); ++i) cover[i] = army[i] != 0;
  a.shadow = EncodeRleMask(cover, 9, 4);
  a.mask = PackMaskBits(cover, 9, 4);
  shared.records.push_back(a);
  seeds.push_back({"shared.dat", WriteArchive(shared)});

  Archive objects;
  objects.fileId = kObjectsDatId;
  objects.colours = ArchiveColours(palette);
  // This record gets a size and mask bits but no pixel data.
  ArchiveRecord m;
  m.id = PackImageId(20, 3, 0);
  m.width = 40;
  m.height = 3;
  m.mask = PackMaskBits(Shape(40, 3, 2), 40, 3);
  objects.records.push_back(m);
  ArchiveRecord s = RleRecord(PackImageId(21, 0, 0), army, 9, 4, kRleSmall);
  // The shadow can be shared because both records are made from the same 9 x 4 pixels.
  s.shadow = a.shadow;
  objects.records.push_back(s);
  seeds.push_back({"objects.dat", WriteArchive(objects)});

  // The size of a real front-end archive: a full-screen raw picture and a
  // run of sprites in each run-length form, with shadows and masks.
  Archive big;
  big.fileId = kTitleDatId;
  big.colours = ArchiveColours(palette);
  big.records.push_back(RawRecord(PackImageId(1, 0, 0), Shape(640, 480, 250), 640, 480));
  for (int i = 0; i < 24; ++i) {
    // Height and colour count grow with i, so no two sprites are alike; the last has 12 + 23 * 9 =
    // 219 colours, which still fits a byte.
    std::vector<uint8_t> sprite = Shape(64, 48 + i, 12 + i * 9);
    // i % 3 takes the forms in turn, which gives eight sprites to each.
    const uint32_t flags[] = {kRleSmall, kRleLarge, kRleArmy};
    ArchiveRecord rec = RleRecord(PackImageId(2, i, 0), sprite, 64, 48 + i, flags[i % 3]);
    std::vector<uint8_t> covered(sprite.size());
    for (size_t k = 0; k < sprite.size(); ++k) covered[k] = sprite[k] != 0;
    rec.shadow = EncodeRleMask(covered, 64, 48 + i);
    rec.mask = PackMaskBits(covered, 64, 48 + i);
    big.records.push_back(rec);
  }
  seeds.push_back({"title-full.dat", WriteArchive(big)});
  return seeds;
}

std::vector<Seed> DefSeeds() {
  auto bytes = [](const DefFile& f) { return std::vector<uint8_t>(f.text.begin(), f.text.end()); };
  std::vector<Seed> seeds;
  // One file mixes three separators, and its values mix letters, hex, negative numbers, a fraction
  // and a word.
  DefFile troops;
  troops.Comment("troopers").Blank()
      .Record("Rifleman", {"e", "10", "0x1F", "3", "-4", "5", "6", "7", "8"}, ", ")
      .Record("ZOMBIE", {"h", "1", "2", "3", "4", "5", "6", "7", "8"}, ";")
      .Record("jeep", {"1", "2.5", "true", "f"}, "\t");
  seeds.push_back({"troops.aai", bytes(troops)});
  DefFile crlf;
  crlf.crlf = true;
  // The last line holds blanks only, which is not the same input as an empty line.
  crlf.Record("map", {"2", "mission_one", "Mission1"}).Record("rulemap", {"a", "b", "c", "d"}).Raw("   ");
  seeds.push_back({"campaign-crlf.txt", bytes(crlf)});
  DefFile bad;
  // The unknown keyword stands between two others, so a reader meets it after it has already taken
  // in a record.
  bad.Record("link", {"rocks", "1", "trees", "2", "10", "-3"}).Record("spaceship", {"1"}).Record("tank", {"2"});
  seeds.push_back({"bad-unknown-keyword.aai", bytes(bad)});
  DefFile longLine;
  // Values at the edges of number parsing: 400 digits overflow any built-in integer, 0x7fffffff is
  // the largest signed 32-bit value, and 1e39 is beyond the range of a float.
  longLine.Record("gravity", {std::string(400, '9')}).Record("extra", {"rocks", "0x7fffffff", "1e39"});
  seeds.push_back({"long-line.aai", bytes(longLine)});
  return seeds;
}

std::vector<Seed> AniSeeds() {
  std::vector<Seed> seeds;
  seeds.push_back({"demo.ani", WriteAni(DemoAni(100))});
  AniFile small;
  for (int i = 0; i < 256; ++i) small.colours[i] = static_cast<uint32_t>(i) * 0x010203u;
  small.frames.push_back(AniBlock(3, 2, 12, true));
  AniFrame listed = AniBlock(5, 4, 40);
  listed.attachList = true;
  listed.attachPoints = {{1, 2}, {-3, 4}, {5, -6}};
  small.frames.push_back(listed);
  small.commands.push_back(AniSequence(7, 0, 2, 2, 50, 0, false));
  AniCommand borrowed;
  borrowed.id = 19;
  // Holds 7, the number given to the sequence above, and has no frames set here.
  borrowed.next = 7;
  borrowed.kind = 3;
  small.commands.push_back(borrowed);
  seeds.push_back({"small.ani", WriteAni(small)});
  // Two frames were added, so 0 and 1 are the valid indices and 2 is the first one outside. The
  // good seed is already written and keeps its own bytes.
  small.commands[0].frames[1].second = 2;  // beyond the file's frames
  seeds.push_back({"bad-frame-index.ani", WriteAni(small)});
  // A unit's full set: 16 directions of 8 walking frames with shadows, and
  // a borrowed standing command.
  AniFile unit;
  for (int i = 0; i < 256; ++i) unit.colours[i] = static_cast<uint32_t>(i) * 0x010101u;
  for (int f = 0; f < 128; ++f) {
    // The colour count runs from 12 to 111 and then starts again, so frame 100 has the pixels of
    // frame 0.
    std::vector<uint8_t> pixels = Shape(40, 48, 12 + f % 100);
    unit.frames.push_back(AniFrameFromPixels(40, 48, pixels, 20, 44, true));
  }
  unit.commands.push_back(AniSequence(1, 1, 8, 16, 80, 0, true));
  AniCommand stand;
  stand.id = 2;
  stand.next = 1;
  stand.kind = 3;
  unit.commands.push_back(stand);
  seeds.push_back({"unit-16x8.ani", WriteAni(unit)});
  return seeds;
}

std::vector<Seed> WavSeeds() {
  // Effects and voices run from a fraction of a second to a few seconds.
  return {{"voice-22k-mono16-1500ms", WavBytes(1, 22050, 16, Pcm16(Tone(22050, 1, 1500, 440.0, 9000)))},
          {"effect-44k-stereo16-600ms", WavBytes(2, 44100, 16, Pcm16(Noise(44100, 2, 600, 7000, 5)))}};
}

}  // namespace

// An unknown target gives an empty list, not an error.
std::vector<Seed> FuzzSeeds(std::string_view target) {
  if (target == "wav") return WavSeeds();
  if (target == "ani") return AniSeeds();
  if (target == "bmp") return BmpSeeds();
  if (target == "archive") return ArchiveSeeds();
  if (target == "deffile") return DefSeeds();
  return {};
}

}  // namespace testkit
