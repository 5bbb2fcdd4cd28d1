/*
 * Decodes map and tileset files from bytes in memory into plain structures, without touching the
 * loaded map. The parsers open the FORM header and then draw chunks from NextChunk, each a cursor
 * of its own over the same bytes, so reading one chunk cannot run into the next. A parser that
 * refuses a file logs the reason through Fail and returns false, and its output may then be partly
 * filled. Cursors only point into the input, so those bytes must stay in place until the parse
 * ends.
 */
#include "world/mapfile.h"

#include <cstring>

#include "shell/fileio.h"
#include "shell/memory.h"
#include "world/map.h"

namespace {

// A bounds-checked little-endian cursor over one chunk or file.
struct Cursor {
  const uint8_t* data;
  size_t size;
  // Stays at or below size, because every reader tests Has before moving it; Left would wrap round
  // otherwise. A reader that fails leaves it where it was.
  size_t pos = 0;

  size_t Left() const { return size - pos; }
  bool Has(size_t n) const { return n <= Left(); }
  bool U32(uint32_t* v) {
    if (!Has(4)) return false;
    const uint8_t* p = data + pos;
    *v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
    pos += 4;
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  // A value of 0..4 bytes, little-endian.
  bool Value(uint32_t bytes, uint32_t* v) {
    // More than 4 bytes would shift past the 32-bit result. No bytes at all give 0, and the two
    // bytes 34 12 give 0x1234.
    if (bytes > 4 || !Has(bytes)) return false;
    *v = 0;
    for (uint32_t i = 0; i < bytes; ++i) *v |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
    pos += bytes;
    return true;
  }
  bool Id(char id[5]) {
    if (!Has(4)) return false;
    std::memcpy(id, data + pos, 4);
    id[4] = '\0';
    pos += 4;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n)) return false;
    pos += n;
    return true;
  }
};

// Gives false so a caller can return it directly. RestoreTileSet passes no error string, hence the
// test.
bool Fail(std::string* error, const char* reason) {
  DebugPrint("%s\n", reason);
  if (error) *error = reason;
  return false;
}

bool IdIs(const char id[5], const char* want) { return std::memcmp(id, want, 4) == 0; }

// Reads "FORM", its size and the kind; the chunks follow at offset 12 and
// are read while the running offset stays below the FORM size.
bool OpenForm(Cursor& c, const char* kind, uint32_t* formSize) {
  char id[5];
  if (!c.Id(id) || !IdIs(id, "FORM") || !c.U32(formSize) || !c.Id(id) || !IdIs(id, kind)) return false;
  return true;
}

// Fetches the next chunk: false at the end of the chunks (ok set) or on a
// chunk that does not fit the bytes (ok cleared).
bool NextChunk(Cursor& c, uint32_t formSize, char id[5], Cursor* chunk, bool* ok) {
  *ok = true;
  // Only a chunk's start is held against the FORM size; its bytes must fit the data itself. Data
  // that stops between two chunks ends the loop without an error, even below the FORM size.
  if (c.pos >= formSize || c.Left() == 0) return false;
  uint32_t size = 0;
  if (!c.Id(id) || !c.U32(&size) || !c.Has(size)) {
    *ok = false;
    return false;
  }
  *chunk = Cursor{c.data + c.pos, size};
  // No pad byte is skipped after an odd size; the next id follows at once.
  c.pos += size;
  return true;
}

// The value table and entries of one "OLAY" chunk, applied to the records
// read so far. base is the index of this chunk's first record.
bool ReadObjectValues(Cursor& c, size_t base, std::vector<MapObjectRecord>& records, std::string* error) {
  uint32_t ignored;
  if (!c.U32(&ignored) || !c.U32(&ignored)) return Fail(error, "object chunk too short");
  uint32_t tagCount;
  if (!c.U32(&tagCount)) return Fail(error, "object chunk too short");
  if (tagCount > kMapMaxValueTags) return Fail(error, "too many object value tags");
  struct Tag {
    char id[5];
    uint32_t size;
  } tags[kMapMaxValueTags];
  size_t fixedBytes = 0;
  for (uint32_t i = 0; i < tagCount; ++i) {
    if (!c.Id(tags[i].id) || !c.U32(&tags[i].size)) return Fail(error, "object chunk too short");
    if (tags[i].size > 4) return Fail(error, "object value wider than 4 bytes");
    if (IdIs(tags[i].id, "SCRI") && tags[i].size != 4) return Fail(error, "script name length not 4 bytes");
    // A SCRI tag counts just its length word here, so fixedBytes is the least an entry takes. With
    // 8 per entry and 100 bytes left, an entryCount above 12 is refused before the loop.
    fixedBytes += tags[i].size;
  }
  uint32_t entryCount;
  if (!c.U32(&entryCount)) return Fail(error, "object chunk too short");
  // Entries of no bytes carry nothing (no index either), so none applies.
  if (fixedBytes == 0) return true;
  if (entryCount > c.Left() / fixedBytes) return Fail(error, "object entries beyond the chunk");
  for (uint32_t e = 0; e < entryCount; ++e) {
    bool haveIndex = false;
    int32_t index = 0;
    // Starts at 0 for each entry, so a tag the chunk lacks writes 0 into the record, and a second
    // entry for a record replaces everything the first one set.
    uint32_t numb = 0, move = 0, trig = 0, ownr = 0, elev = 0, elow = 0;
    std::string script;
    for (uint32_t i = 0; i < tagCount; ++i) {
      const Tag& t = tags[i];
      if (IdIs(t.id, "SCRI")) {
        uint32_t length;
        if (!c.U32(&length)) return Fail(error, "object entry beyond the chunk");
        if (length > kMapScriptNameBuffer) return Fail(error, "object script name too long");
        if (!c.Has(length)) return Fail(error, "object entry beyond the chunk");
        const char* name = reinterpret_cast<const char*>(c.data + c.pos);
        // The name ends at its first zero byte, or at length when it has none.
        script.assign(name, strnlen(name, length));
        c.pos += length;
        continue;
      }
      uint32_t v;
      if (!c.Value(t.size, &v)) return Fail(error, "object entry beyond the chunk");
      if (IdIs(t.id, "INDX")) {
        haveIndex = true;
        // A narrower index is a plain unsigned number; only a full word
        // carries a sign.
        index = static_cast<int32_t>(v);
      } else if (IdIs(t.id, "NUMB")) {
        numb = v;
      } else if (IdIs(t.id, "MOVE")) {
        move = v;
      } else if (IdIs(t.id, "TRIG")) {
        trig = v;
      } else if (IdIs(t.id, "OWNR")) {
        ownr = v;
      } else if (IdIs(t.id, "ELEV")) {
        elev = v;
      } else if (IdIs(t.id, "ELOW")) {
        elow = v;
      }
    }
    if (!haveIndex) {
      DebugPrint("Missing index attribute for item #%d!\n", static_cast<int>(e));
      continue;
    }
    // The index counts from this chunk's first record: with 10 records from an earlier chunk,
    // index 2 names record 12. A bad one skips its entry only.
    if (index < 0 || base + static_cast<size_t>(index) >= records.size()) {
      DebugPrint("Object entry %d names record %d, which does not exist\n", static_cast<int>(e), index);
      continue;
    }
    MapObjectRecord& r = records[base + static_cast<size_t>(index)];
    r.Count = static_cast<int8_t>(numb & 0xFF);
    r.Move = static_cast<int8_t>(move & 0xFF);
    r.Flags = static_cast<uint8_t>(trig);
    r.Owner = static_cast<uint8_t>(ownr);
    r.Elevation = static_cast<int8_t>(elev & 0xFF);
    // A nonzero ELOW overrides ELEV and OWNR with its two halves: 0x53 gives elevation 5 and owner
    // 3.
    if ((elow & 0xFF) != 0) {
      r.Elevation = static_cast<int8_t>((elow >> 4) & 0x0F);
      r.Owner = static_cast<uint8_t>(elow & 0x0F);
    }
    r.ScriptName = script;
  }
  return true;
}

bool ReadObjectChunk(Cursor c, std::vector<MapObjectRecord>& records, std::string* error) {
  uint32_t n;
  if (!c.U32(&n)) return Fail(error, "object chunk too short");
  // Four 32-bit values make 16 bytes a record. Testing the count here bounds the reserve and lets
  // the reads below go unchecked.
  if (n > c.Left() / 16) return Fail(error, "object records beyond the chunk");
  const size_t base = records.size();
  records.reserve(base + n);
  for (uint32_t i = 0; i < n; ++i) {
    MapObjectRecord r{};
    int32_t x = 0, y = 0;
    c.I32(&r.Kind);
    c.I32(&r.Number);
    c.I32(&x);
    c.I32(&y);
    r.X = static_cast<int16_t>(x & 0xFFFF);
    r.Y = static_cast<int16_t>(y & 0xFFFF);
    records.push_back(r);
  }
  return ReadObjectValues(c, base, records, error);
}

std::vector<uint8_t>* ByteLayer(MapFileContents* out, const char id[5]) {
  // The two lists pair up by position, so a new layer goes into both at the same place.
  static const char* const kIds[] = {"ELEV", "MOVE", "FLIG", "TRIG", "HIDN", "REGN", "BPAD", "NPAD", "OWNR"};
  std::vector<uint8_t>* layers[] = {&out->Elev, &out->Move, &out->Flig, &out->Trig, &out->Hidn,
                                    &out->Regn, &out->Bpad, &out->Npad, &out->Ownr};
  for (size_t i = 0; i < sizeof kIds / sizeof kIds[0]; ++i)
    if (IdIs(id, kIds[i])) return layers[i];
  return nullptr;
}

}  // namespace

bool ParseMapFile(const uint8_t* data, size_t size, MapFileContents* out, std::string* error) {
  *out = MapFileContents{};
  Cursor c{data, size};
  uint32_t formSize = 0;
  if (!OpenForm(c, "MAP ", &formSize)) return Fail(error, "not a map file");
  bool haveHeader = false;
  bool haveTiles = false;
  bool first = true;
  size_t tileCount = 0;
  char id[5];
  Cursor chunk{nullptr, 0};
  bool ok = true;
  while (NextChunk(c, formSize, id, &chunk, &ok)) {
    const bool firstChunk = first;
    first = false;
    if (IdIs(id, "MHDR")) {
      if (haveHeader) return Fail(error, "second map header");
      if (chunk.size != 12) return Fail(error, "map header size");
      chunk.U32(&out->Width);
      chunk.U32(&out->Height);
      // Both limits apply: 256 x 256 is exactly 65536 tiles and passes, 2048 x 33 has sides in
      // range but 67584 tiles and fails.
      if (out->Width == 0 || out->Height == 0 || out->Width > kMaxMapSideTiles ||
          out->Height > kMaxMapSideTiles || size_t{out->Width} * out->Height > kMaxMapTiles)
        return Fail(error, "map size out of range");
      tileCount = size_t{out->Width} * out->Height;
      haveHeader = true;
    } else if (IdIs(id, "TLAY")) {
      if (!haveHeader) return Fail(error, "tile layer before the map header");
      if (haveTiles) continue;  // only the first tile layer counts
      uint32_t ignored, w, h;
      if (!chunk.U32(&ignored) || !chunk.U32(&w) || !chunk.U32(&h))
        return Fail(error, "mismatched chunk and target size");
      if (w != out->Width || h != out->Height) return Fail(error, "tile layer size different from map size");
      // Three words read above and 8 bytes skipped below make the 20 bytes before the tiles. A 128
      // x 128 map needs 20 + 2 * 16384 = 32788 bytes. The exact size lets the loop index the bytes
      // unchecked.
      if (chunk.size != 20 + 2 * tileCount) return Fail(error, "mismatched chunk and target size");
      chunk.Skip(8);
      out->Tiles.resize(tileCount);
      for (size_t i = 0; i < tileCount; ++i)
        out->Tiles[i] = static_cast<uint16_t>(chunk.data[chunk.pos + 2 * i] | chunk.data[chunk.pos + 2 * i + 1] << 8);
      haveTiles = true;
    } else if (std::vector<uint8_t>* layer = ByteLayer(out, id)) {
      if (!haveHeader) return Fail(error, "layer before the map header");
      if (chunk.size != tileCount) return Fail(error, "chunksize/targetsize different");
      if (IdIs(id, "HIDN")) DebugPrint("Hidden Layer in use?\n");
      // A repeated byte layer replaces the earlier one, whereas the first TLAY stays.
      layer->assign(chunk.data, chunk.data + chunk.size);
    } else if (IdIs(id, "BRDR")) {
      if (chunk.size < 16) return Fail(error, "border chunk too short");
      for (uint32_t& v : out->Border) chunk.U32(&v);
      out->HaveBorder = true;
    } else if (IdIs(id, "SCEN")) {
      if (chunk.size != 4) out->Scenarios.emplace_back(chunk.data, chunk.data + chunk.size);
    } else if (IdIs(id, "OLAY")) {
      if (!ReadObjectChunk(chunk, out->Objects, error)) return false;
    } else {
      // CSUM counts only as the very first chunk, the one place where ParseMapChecksum looks for
      // it.
      if (IdIs(id, "CSUM") && firstChunk && chunk.size == 4) {
        out->HaveChecksum = true;
        chunk.U32(&out->Checksum);
      }
      if (chunk.size > 10000)
        DebugPrint("Skipping Wasted MAP %c%c%c%c %d\n", id[0], id[1], id[2], id[3], static_cast<int>(chunk.size));
    }
  }
  // NextChunk gives false both at the end and on a bad chunk; ok tells them apart.
  if (!ok) return Fail(error, "chunk beyond the end of the file");
  // Only the header is required. Layers the file lacks stay empty for BuildLayers to handle.
  if (!haveHeader) return Fail(error, "no map header");
  return true;
}

// Looks at the first chunk alone, so the 24-byte head that ReadMapChecksum reads is enough. 0
// means no checksum, or one that is 0.
uint32_t ParseMapChecksum(const uint8_t* data, size_t size) {
  Cursor c{data, size};
  uint32_t formSize = 0;
  if (!OpenForm(c, "MAP ", &formSize)) return 0;
  char id[5];
  Cursor chunk{nullptr, 0};
  bool ok = true;
  if (!NextChunk(c, formSize, id, &chunk, &ok) || !IdIs(id, "CSUM") || chunk.size != 4) return 0;
  uint32_t sum = 0;
  chunk.U32(&sum);
  return sum;
}

bool DecodeTileSetBitmap(const uint8_t* data, size_t size, TileSetPicture* out, std::string* error) {
  BitmapInfo info;
  // The buffer belongs to this function, so each return past the null test frees it first.
  uint8_t* stored = ReadBitmapBytes(data, size, &info);
  if (!stored) return Fail(error, "tileset picture is not a bitmap");
  if (info.biBitCount != 8 || info.biWidth <= 0 || info.biWidth > 32768 || info.biHeight == 0 ||
      info.biHeight > 32768 || info.biHeight < -32768) {
    TrackedFree(stored);
    return Fail(error, "tileset picture is not an 8-bit picture of a usable size");
  }
  const int32_t width = info.biWidth;
  const int32_t rows = info.biHeight < 0 ? -info.biHeight : info.biHeight;
  const size_t stride = BitmapRowBytes(width, 8);
  out->Width = width;
  out->Height = rows;
  out->Pixels.resize(static_cast<size_t>(width) * rows);
  for (int32_t y = 0; y < rows; ++y) {
    // Positive heights store the bottom row first.
    const int32_t src = info.biHeight > 0 ? rows - 1 - y : y;
    // Stored rows lie stride bytes apart, while the output packs them at width with no gap.
    std::memcpy(&out->Pixels[static_cast<size_t>(y) * width], stored + stride * src, width);
  }
  TrackedFree(stored);
  static_assert(sizeof(RgbQuad) == 4);
  std::memcpy(out->Colours, info.colours, sizeof out->Colours);
  // A count of 0 means the full 256 colours, as bitmaps define it; larger counts are cut to 256.
  out->ColourCount = info.biClrUsed == 0 || info.biClrUsed > 256 ? 256 : info.biClrUsed;
  return true;
}

bool ParseTileSetFile(const uint8_t* data, size_t size, TileSetPicture* out, std::string* error) {
  *out = TileSetPicture{};
  Cursor c{data, size};
  uint32_t formSize = 0;
  if (!OpenForm(c, "TILE", &formSize)) return Fail(error, "not a tileset file");
  char id[5];
  Cursor chunk{nullptr, 0};
  bool ok = true;
  bool havePicture = false;
  while (NextChunk(c, formSize, id, &chunk, &ok)) {
    if (IdIs(id, "DIB ")) {
      if (havePicture) continue;
      if (!DecodeTileSetBitmap(chunk.data, chunk.size, out, error)) return false;
      // Log2OfPower giving 0 is taken as no power of two; TileSetCache keeps the width as a log2.
      if (Log2OfPower(out->Width) == 0) return Fail(error, "tileset width not a power of two");
      havePicture = true;
    } else if (chunk.size > 10000) {
      DebugPrint("Skipping Wasted ATL %c%c%c%c %d\n", id[0], id[1], id[2], id[3], static_cast<int>(chunk.size));
    }
  }
  if (!ok) return Fail(error, "chunk beyond the end of the file");
  if (!havePicture) return Fail(error, "tileset has no picture");
  return true;
}
