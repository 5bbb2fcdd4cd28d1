#include "testkit/maps.h"

#include "testkit/bytes.h"

namespace testkit {

std::vector<uint8_t> WriteForm(const std::string& kind, const std::vector<Chunk>& chunks, int64_t formSizeField) {
  Bytes b;
  b.Text("FORM");
  b.U32(0);
  b.Field(kind, 4);
  for (const Chunk& c : chunks) {
    b.Field(c.id, 4);
    b.U32(c.sizeField >= 0 ? static_cast<uint32_t>(c.sizeField) : static_cast<uint32_t>(c.data.size()));
    b.Raw(c.data.data(), c.data.size());
  }
  b.PutU32At(4, formSizeField >= 0 ? static_cast<uint32_t>(formSizeField) : static_cast<uint32_t>(b.Size() - 8));
  return b.data;
}

Chunk MhdrChunk(uint32_t width, uint32_t height) {
  Bytes b;
  b.U32(width);
  b.U32(height);
  b.U32(0);
  return Chunk{"MHDR", b.data};
}

Chunk TlayChunk(uint32_t width, uint32_t height, const std::vector<uint16_t>& tiles) {
  Bytes b;
  b.U32(0);
  b.U32(width);
  b.U32(height);
  b.U32(0);
  b.U32(0);
  for (uint16_t t : tiles) b.U16(t);
  return Chunk{"TLAY", b.data};
}

Chunk LayerChunk(const std::string& id, const std::vector<uint8_t>& bytes) { return Chunk{id, bytes}; }

Chunk BrdrChunk(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
  Bytes b;
  b.U32(left);
  b.U32(top);
  b.U32(right);
  b.U32(bottom);
  return Chunk{"BRDR", b.data};
}

Chunk CsumChunk(uint32_t checksum) {
  Bytes b;
  b.U32(checksum);
  return Chunk{"CSUM", b.data};
}

Chunk OlayChunk(const std::vector<OlayRecord>& records, const std::vector<OlayTag>& tags,
                const std::vector<OlayEntry>& entries) {
  Bytes b;
  b.U32(static_cast<uint32_t>(records.size()));
  for (const OlayRecord& r : records) {
    b.I32(r.kind);
    b.I32(r.number);
    b.I32(r.x);
    b.I32(r.y);
  }
  b.U32(0);
  b.U32(0);
  b.U32(static_cast<uint32_t>(tags.size()));
  for (const OlayTag& t : tags) {
    b.Field(t.id, 4);
    b.U32(t.size);
  }
  b.U32(static_cast<uint32_t>(entries.size()));
  for (const OlayEntry& e : entries) {
    for (size_t i = 0; i < tags.size() && i < e.size(); ++i) {
      const OlayValue& v = e[i];
      if (tags[i].id == "SCRI") {
        b.U32(v.lengthField >= 0 ? static_cast<uint32_t>(v.lengthField) : static_cast<uint32_t>(v.script.size()));
        b.Text(v.script);
        continue;
      }
      for (uint32_t k = 0; k < tags[i].size; ++k) b.U8(k < 4 ? v.number >> (8 * k) : 0);
    }
  }
  return Chunk{"OLAY", b.data};
}

std::vector<OlayTag> StandardOlayTags() {
  return {{"INDX", 4}, {"NUMB", 1}, {"TRIG", 1}, {"OWNR", 1}, {"ELEV", 1}, {"SCRI", 4}};
}

OlayEntry StandardOlayEntry(int32_t index, uint8_t count, uint8_t trig, uint8_t owner, uint8_t elev,
                            const std::string& script) {
  OlayEntry e(6);
  e[0].number = static_cast<uint32_t>(index);
  e[1].number = count;
  e[2].number = trig;
  e[3].number = owner;
  e[4].number = elev;
  e[5].script = script;
  return e;
}

std::vector<uint8_t> WriteMapFile(const MapSpec& spec) {
  std::vector<Chunk> chunks;
  if (spec.checksum) chunks.push_back(CsumChunk(spec.checksumValue));
  chunks.push_back(MhdrChunk(spec.width, spec.height));
  if (!spec.tiles.empty()) chunks.push_back(TlayChunk(spec.width, spec.height, spec.tiles));
  for (const auto& [id, bytes] : spec.layers) chunks.push_back(LayerChunk(id, bytes));
  if (spec.border)
    chunks.push_back(BrdrChunk(spec.borderRect[0], spec.borderRect[1], spec.borderRect[2], spec.borderRect[3]));
  if (!spec.objects.empty()) chunks.push_back(OlayChunk(spec.objects, StandardOlayTags(), spec.entries));
  return WriteForm("MAP ", chunks);
}

std::vector<uint8_t> WriteTileSetFile(const BmpImage& picture) {
  return WriteForm("TILE", {Chunk{"PALT", std::vector<uint8_t>(16, 0)}, Chunk{"DIB ", WriteBmp(picture)}});
}

BmpImage MakeTileSetPicture(int tiles) {
  BmpImage image;
  image.width = 512;
  const int rows = (tiles + 31) / 32;
  image.height = (rows > 0 ? rows : 1) * 16;
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  for (int t = 0; t < tiles; ++t) {
    const int x0 = (t & 31) * 16, y0 = (t >> 5) * 16;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool frame = x == 0 || y == 0 || x == 15 || y == 15;
        image.pixels[static_cast<size_t>(y0 + y) * image.width + x0 + x] =
            static_cast<uint8_t>(frame ? t % 7 : t % 250 + 6);
      }
  }
  image.colours = StandardPalette();
  return image;
}

std::vector<uint8_t> OpenFieldMove(int width, int height) {
  return std::vector<uint8_t>(static_cast<size_t>(width) * height, 0);
}

std::vector<uint8_t> MazeMove(int width, int height) {
  std::vector<uint8_t> move(static_cast<size_t>(width) * height, 0);
  // Vertical walls every fourth column, open at the top or the bottom in
  // turn, so the way through winds over the whole map.
  int wall = 0;
  for (int col = 5; col < width - 4; col += 4, ++wall) {
    for (int row = 0; row < height; ++row) {
      const bool gap = wall % 2 == 0 ? row >= height - 6 : row < 6;
      if (!gap) move[static_cast<size_t>(row) * width + col] = 15;
    }
  }
  return move;
}

bool WriteMission(const std::string& root, const std::string& folder, const std::string& mapName,
                  const std::vector<uint8_t>& map, const std::string& tilesetName,
                  const std::vector<uint8_t>& tileset, const std::vector<uint8_t>& regions) {
  const std::string base = root + "/" + folder;
  if (!WriteFileBytes(base + "/map/" + mapName + ".amm", map)) return false;
  if (!WriteFileBytes(base + "/map/" + tilesetName + ".atl", tileset)) return false;
  if (!regions.empty() && !WriteFileBytes(base + "/" + mapName + ".rgn", regions)) return false;
  return true;
}

}  // namespace testkit
