/*
 * Feeds byte images of map and tileset files to their parsers and checks what comes out or that
 * the file is refused. The testkit writers turn chunks into a FORM, Parse hands the bytes to
 * ParseMapFile, and the tests read MapFileContents; tilesets go the same way into TileSetPicture.
 * Nothing touches the disk or the loaded map, so the tests share no state. Most malformed cases
 * start from a valid header and spoil one thing, so that the refusal has a single cause.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/maps.h"
#include "world/mapfile.h"

namespace {

using testkit::Chunk;

// Makes n rising bytes from start, wrapping to 0 after 255, so that misplaced or mixed-up data
// shows.
std::vector<uint8_t> Bytes(size_t n, uint8_t start = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(start + i);
  return v;
}

// Steps of 7 pass 255 within a 30-tile map, so both bytes of a tile index are tested.
std::vector<uint16_t> Tiles(size_t n) {
  std::vector<uint16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint16_t>(i * 7);
  return v;
}

// An entry value that is a plain number, with no text.
testkit::OlayValue N(uint32_t n) { return testkit::OlayValue{n, "", -1}; }

// The error text is optional; tests that do not need it leave the pointer null.
bool Parse(const std::vector<uint8_t>& file, MapFileContents* out, std::string* error = nullptr) {
  return ParseMapFile(file.data(), file.size(), out, error);
}

TEST(MapFile, ReadsEveryChunkOfAMap) {
  testkit::MapLayout layout;
  layout.width = 6;
  layout.height = 5;
  layout.tiles = Tiles(30);
  const char* ids[] = {"ELEV", "MOVE", "FLIG", "TRIG", "HIDN", "REGN", "BPAD", "NPAD", "OWNR"};
  // Each layer starts 30 higher than the one before, ELEV at 0 and MOVE at 30, so no two layers
  // hold the same bytes and a swap would be seen.
  for (int i = 0; i < 9; ++i) layout.layers.push_back({ids[i], Bytes(30, static_cast<uint8_t>(i * 30))});
  layout.border = true;
  layout.borderRect[0] = 1;
  layout.borderRect[1] = 2;
  layout.borderRect[2] = 5;
  layout.borderRect[3] = 4;
  layout.objects = {{5, 7, 100, 200}, {25, 3, -5, 0x10040}};
  // The entry's first value is the index of the record it describes, here the second object.
  // Elevation 0xF0 is 240 unsigned and -16 as a signed byte.
  layout.entries = {testkit::StandardOlayEntry(1, 9, 0x28, 2, 0xF0, "gun\0tail")};
  layout.checksum = true;
  layout.checksumValue = 0xDEADBEEF;
  MapFileContents m;
  std::string error;
  ASSERT_TRUE(Parse(testkit::WriteMapFile(layout), &m, &error)) << error;
  EXPECT_EQ(m.Width, 6u);
  EXPECT_EQ(m.Height, 5u);
  EXPECT_EQ(m.Tiles, layout.tiles);
  // Must stand in the same order as ids, since the loop below pairs them by index.
  std::vector<uint8_t>* layers[] = {&m.Elev, &m.Move, &m.Flig, &m.Trig, &m.Hidn, &m.Regn, &m.Bpad, &m.Npad, &m.Ownr};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(*layers[i], layout.layers[i].second) << ids[i];
  EXPECT_TRUE(m.HaveBorder);
  EXPECT_EQ(m.Border[1], 2u);
  EXPECT_TRUE(m.HaveChecksum);
  EXPECT_EQ(m.Checksum, 0xDEADBEEFu);
  ASSERT_EQ(m.Objects.size(), 2u);
  EXPECT_EQ(m.Objects[0].Kind, 5);
  EXPECT_EQ(m.Objects[0].Number, 7);
  EXPECT_EQ(m.Objects[0].Flags, 0);  // no entry names it
  const MapObjectRecord& gun = m.Objects[1];
  EXPECT_EQ(gun.X, -5);
  EXPECT_EQ(gun.Y, 0x40);  // the low 16 bits
  EXPECT_EQ(gun.Count, 9);
  EXPECT_EQ(gun.Flags, 0x28);
  EXPECT_EQ(gun.Owner, 2);
  EXPECT_EQ(gun.Elevation, -16);  // a signed byte
  // The name ends at its first NUL byte.
  EXPECT_EQ(gun.ScriptName, "gun");
}

TEST(MapFile, ReadsTheChecksumOnlyAsTheFirstChunk) {
  auto first = testkit::WriteForm("MAP ", {testkit::CsumChunk(77), testkit::MhdrChunk(4, 4)});
  auto later = testkit::WriteForm("MAP ", {testkit::MhdrChunk(4, 4), testkit::CsumChunk(77)});
  EXPECT_EQ(ParseMapChecksum(first.data(), first.size()), 77u);
  EXPECT_EQ(ParseMapChecksum(later.data(), later.size()), 0u);
  MapFileContents m;
  // A checksum after the header is no error; the map is read as if the chunk were absent.
  ASSERT_TRUE(Parse(later, &m));
  EXPECT_FALSE(m.HaveChecksum);
  // A head too short for the chunk gives 0.
  EXPECT_EQ(ParseMapChecksum(first.data(), 18), 0u);
}

TEST(MapFile, UsesTheFirstTileLayerAndSkipsSmallScenarioChunks) {
  std::vector<uint16_t> a(4, 1), b(4, 2);
  auto file = testkit::WriteForm("MAP ", {testkit::MhdrChunk(2, 2), testkit::TlayChunk(2, 2, a),
                                          testkit::TlayChunk(2, 2, b), Chunk{"SCEN", Bytes(4)},
                                          Chunk{"SCEN", Bytes(9)}, Chunk{"JUNK", Bytes(20000)}});
  MapFileContents m;
  ASSERT_TRUE(Parse(file, &m));
  // The second tile layer is well formed too, so it is passed over for its place and not for its
  // content.
  EXPECT_EQ(m.Tiles, a);
  // The scenario chunk of 4 bytes is dropped without an error, as is the unknown chunk after it.
  ASSERT_EQ(m.Scenarios.size(), 1u);
  EXPECT_EQ(m.Scenarios[0], Bytes(9));
}

TEST(MapFile, ObjectEntriesApplyOnlyToRecordsTheyIndex) {
  const auto tags = testkit::StandardOlayTags();
  // First chunk: two records; its entries count from its first record.
  auto first = testkit::OlayChunk({{1, 1, 0, 0}, {2, 2, 0, 0}}, tags,
                                  {testkit::StandardOlayEntry(1, 5, 0, 0, 0, "b"),
                                   testkit::StandardOlayEntry(-1, 6, 0, 0, 0, "neg"),
                                   testkit::StandardOlayEntry(2, 7, 0, 0, 0, "beyond")});
  // Second chunk appends; index 0 is its own first record (the third).
  auto second = testkit::OlayChunk({{3, 3, 0, 0}}, tags, {testkit::StandardOlayEntry(0, 8, 0, 0, 0, "c")});
  // An entry without INDX is dropped.
  auto noIndex = testkit::OlayChunk({{4, 4, 0, 0}}, {{"NUMB", 1}, {"SCRI", 4}}, {{N(9), testkit::OlayValue{0, "lost", -1}}});
  MapFileContents m;
  ASSERT_TRUE(Parse(testkit::WriteForm("MAP ", {testkit::MhdrChunk(2, 2), first, second, noIndex}), &m));
  ASSERT_EQ(m.Objects.size(), 4u);
  EXPECT_EQ(m.Objects[0].ScriptName, "");
  EXPECT_EQ(m.Objects[0].Count, 0);
  EXPECT_EQ(m.Objects[1].ScriptName, "b");
  EXPECT_EQ(m.Objects[1].Count, 5);
  EXPECT_EQ(m.Objects[2].ScriptName, "c");
  EXPECT_EQ(m.Objects[3].ScriptName, "");
  // The count of 9 in the dropped entry reached no record.
  EXPECT_EQ(m.Objects[3].Count, 0);
}

TEST(MapFile, ObjectTagsOfOtherWidthsAndElowAndUnknownTags) {
  // The tag table sets the order and width of the fields in an entry, 8 bytes in all here. The
  // three XTRA bytes must be stepped over by their width, or INDX and the tags after it would be
  // read from the wrong place.
  const std::vector<testkit::OlayTag> tags = {{"ELEV", 1}, {"XTRA", 3}, {"INDX", 2}, {"OWNR", 1}, {"ELOW", 1}};
  std::vector<testkit::OlayEntry> entries = {
      {N(5), N(0xFFFFFF), N(0), N(1), N(0)},  // ELOW 0 keeps ELEV and OWNR
      {N(5), N(0), N(1), N(1), N(0x73)},      // ELOW gives elevation 7, owner 3
  };
  MapFileContents m;
  ASSERT_TRUE(Parse(testkit::WriteForm("MAP ", {testkit::MhdrChunk(2, 2),
                                                testkit::OlayChunk({{0, 0, 0, 0}, {0, 0, 0, 0}}, tags, entries)}),
                    &m));
  EXPECT_EQ(m.Objects[0].Elevation, 5);
  EXPECT_EQ(m.Objects[0].Owner, 1);
  // ELOW packs both values into one byte: 0x73 has 7 in the high half for the elevation and 3 in
  // the low half for the owner. When not 0 it wins over ELEV and OWNR.
  EXPECT_EQ(m.Objects[1].Elevation, 7);
  EXPECT_EQ(m.Objects[1].Owner, 3);
}

// Every malformed file is refused whole.
TEST(MapFile, RefusesMalformedFiles) {
  // A map of 12 tiles, so the cases use 12 bytes for a right layer and 11 for a wrong one.
  auto mhdr = testkit::MhdrChunk(4, 3);
  auto good = [&](std::vector<Chunk> more) {
    std::vector<Chunk> chunks = {mhdr};
    chunks.insert(chunks.end(), more.begin(), more.end());
    return testkit::WriteForm("MAP ", chunks);
  };
  const auto tags = testkit::StandardOlayTags();
  // Writes the start of an object chunk, one empty 16-byte record and the two words after it; the
  // tail then supplies the tag table and entries that are to be refused.
  auto olayWith = [&](std::function<void(testkit::Bytes&)> tail) {
    testkit::Bytes b;
    b.U32(1);
    b.Zeros(16);
    b.U32(0);
    b.U32(0);
    tail(b);
    return Chunk{"OLAY", b.data};
  };
  std::vector<uint8_t> truncated = good({testkit::LayerChunk("MOVE", Bytes(12))});
  truncated.resize(truncated.size() - 1);
  // The form size counts 8 bytes more than the header chunk and the 5 bytes added next, so the
  // fragment lies inside the form and cannot be ignored as data after its end.
  std::vector<uint8_t> halfHeader = testkit::WriteForm("MAP ", {mhdr}, 4 + 20 + 5 + 8);
  halfHeader.insert(halfHeader.end(), {'M', 'O', 'V', 'E', 1});
  // The size cases fail for different reasons: 300 * 300 is 90000 tiles, 0x10000 * 0x10000 wraps
  // to 0 in 32 bits and would pass a careless limit, and 4000 * 2 is only 8000 tiles but too wide.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"not a form", testkit::WriteForm("TILE", {mhdr})},
      {"empty", {}},
      {"no header", testkit::WriteForm("MAP ", {testkit::LayerChunk("MOVE", Bytes(12))})},
      {"layer before header", testkit::WriteForm("MAP ", {testkit::LayerChunk("MOVE", Bytes(12)), mhdr})},
      {"tiles before header", testkit::WriteForm("MAP ", {testkit::TlayChunk(4, 3, Tiles(12)), mhdr})},
      {"second header", good({testkit::MhdrChunk(4, 3)})},
      {"header size", testkit::WriteForm("MAP ", {Chunk{"MHDR", Bytes(8)}})},
      {"zero width", testkit::WriteForm("MAP ", {testkit::MhdrChunk(0, 3)})},
      {"too many tiles", testkit::WriteForm("MAP ", {testkit::MhdrChunk(300, 300)})},
      {"overflowing product", testkit::WriteForm("MAP ", {testkit::MhdrChunk(0x10000, 0x10000)})},
      {"too wide", testkit::WriteForm("MAP ", {testkit::MhdrChunk(4000, 2)})},
      {"tile layer size", good({testkit::TlayChunk(4, 4, Tiles(16))})},
      {"tile layer bytes", good({Chunk{"TLAY", testkit::TlayChunk(4, 3, Tiles(11)).data}})},
      {"layer size", good({testkit::LayerChunk("ELEV", Bytes(11))})},
      {"chunk beyond the file", truncated},
      {"half a chunk header", halfHeader},
      {"chunk size beyond the file", good({Chunk{"MOVE", Bytes(12), 0x7FFFFFF0}})},
      {"border too short", good({Chunk{"BRDR", Bytes(12)}})},
      {"object records beyond the chunk", good({Chunk{"OLAY", {0xFF, 0xFF, 0, 0, 1, 2, 3}}})},
      {"too many tags", good({olayWith([](testkit::Bytes& b) {
         // Each tag is valid alone and there are no entries, so the number of tags is what refuses
         // the chunk.
         b.U32(9);
         for (int i = 0; i < 9; ++i) {
           b.Text("NUMB");
           b.U32(1);
         }
         b.U32(0);
       })})},
      {"tag wider than 4", good({olayWith([](testkit::Bytes& b) {
         b.U32(1);
         b.Text("INDX");
         b.U32(8);
         b.U32(0);
       })})},
      {"script length field not 4", good({olayWith([](testkit::Bytes& b) {
         b.U32(1);
         b.Text("SCRI");
         b.U32(2);
         b.U32(0);
       })})},
      {"script name too long",
       good({testkit::OlayChunk({{0, 0, 0, 0}}, tags, {testkit::StandardOlayEntry(0, 0, 0, 0, 0, std::string(161, 'x'))})})},
      {"script name beyond the chunk", good({testkit::OlayChunk(
           {{0, 0, 0, 0}}, tags, {[] {
             auto e = testkit::StandardOlayEntry(0, 0, 0, 0, 0, "abc");
             // The name has 3 characters, but its length field claims 100, more than the chunk has
             // left.
             e[5].lengthField = 100;
             return e;
           }()})})},
      {"entries beyond the chunk", good({olayWith([](testkit::Bytes& b) {
         // A million entries of 4 bytes are announced and a single one follows.
         b.U32(1);
         b.Text("INDX");
         b.U32(4);
         b.U32(1000000);
         b.U32(0);
       })})},
  };
  for (const Case& c : cases) {
    MapFileContents m;
    std::string error;
    EXPECT_FALSE(Parse(c.file, &m, &error)) << c.name;
    // A refusal must also leave a text that says why.
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(MapFile, ScriptNamesOfTheFullBufferAndEntriesWithoutBytesAreKept) {
  const auto tags = testkit::StandardOlayTags();
  MapFileContents m;
  ASSERT_TRUE(Parse(testkit::WriteForm("MAP ", {testkit::MhdrChunk(2, 2),
                                                testkit::OlayChunk({{0, 0, 0, 0}}, tags,
                                                                   {testkit::StandardOlayEntry(
                                                                       0, 0, 0, 0, 0, std::string(160, 'n'))})}),
                    &m));
  // 160 characters is the longest name accepted; the cases above refuse 161.
  EXPECT_EQ(m.Objects[0].ScriptName.size(), 160u);
  // A table of no tags: its (empty) entries carry nothing, however many.
  testkit::Bytes b;
  b.U32(0);
  b.U32(0);
  b.U32(0);
  b.U32(0);
  // The largest possible entry count times 0 bytes still needs no data, so it fits in the chunk.
  b.U32(0xFFFFFFFF);
  EXPECT_TRUE(Parse(testkit::WriteForm("MAP ", {testkit::MhdrChunk(2, 2), Chunk{"OLAY", b.data}}), &m));
}

// For this map of 4 tiles a MOVE chunk of 3 bytes would be refused if it were read, so success
// shows that the form size of 24 ended the reading before it.
TEST(MapFile, FormSizeEndsTheChunks) {
  // Chunks past the FORM size are not read; a size past the end stops at it.
  auto file = testkit::WriteForm("MAP ", {testkit::MhdrChunk(2, 2), Chunk{"MOVE", Bytes(3)}}, 4 + 20);
  MapFileContents m;
  EXPECT_TRUE(Parse(file, &m));
  auto longForm = testkit::WriteForm("MAP ", {testkit::MhdrChunk(2, 2)}, 1000);
  EXPECT_TRUE(Parse(longForm, &m));
}

TEST(TileSetFile, ReadsItsPictureTopRowFirst) {
  testkit::BmpImage image = testkit::MakeTileSetPicture(40);
  TileSetPicture p;
  std::string error;
  auto file = testkit::WriteTileSetFile(image);
  ASSERT_TRUE(ParseTileSetFile(file.data(), file.size(), &p, &error)) << error;
  // A row holds 32 tiles of 16 pixels, so 40 tiles need two rows.
  EXPECT_EQ(p.Width, 512);
  EXPECT_EQ(p.Height, 32);
  EXPECT_EQ(p.Pixels, image.pixels);
  // Bitmaps may store their rows in either direction; both files must give the same pixels, top
  // row first.
  image.topDown = true;
  file = testkit::WriteTileSetFile(image);
  ASSERT_TRUE(ParseTileSetFile(file.data(), file.size(), &p, &error));
  EXPECT_EQ(p.Pixels, image.pixels);
}

TEST(TileSetFile, RefusesWhatIsNotAnEightBitPowerOfTwoPicture) {
  testkit::BmpImage narrow = testkit::MakeTileSetPicture(1);
  // 48 is three whole tiles but not a power of two, and the pixels match the size, so only the
  // width is wrong.
  narrow.width = 48;
  narrow.pixels.assign(48 * 16, 1);
  testkit::BmpImage fourBit = testkit::MakeTileSetPicture(1);
  // 16 is an accepted kind of width, which leaves the depth as the reason for the refusal.
  fourBit.width = 16;
  fourBit.bits = 4;
  fourBit.pixels.assign(16 * 16, 1);
  fourBit.colours.resize(16);
  auto good = testkit::WriteTileSetFile(testkit::MakeTileSetPicture(4));
  std::vector<uint8_t> cut(good.begin(), good.end() - 100);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"map form", testkit::WriteForm("MAP ", {})},
      {"no picture", testkit::WriteForm("TILE", {Chunk{"PALT", Bytes(8)}})},
      {"width not a power of two", testkit::WriteTileSetFile(narrow)},
      {"four bits", testkit::WriteTileSetFile(fourBit)},
      {"not a bitmap", testkit::WriteForm("TILE", {Chunk{"DIB ", Bytes(80)}})},
      {"cut short", cut},
  };
  for (const Case& c : cases) {
    TileSetPicture p;
    // The error pointer is null here, so the parser must refuse a file without writing a text.
    EXPECT_FALSE(ParseTileSetFile(c.file.data(), c.file.size(), &p, nullptr)) << c.name;
  }
}

}  // namespace
