/*
 * Finds the data folders, reads Windows bitmap files, checks and recolours run-length images, and
 * supplies sprites and masks from three archives held whole in memory. Opening an archive picks
 * its slot, reads the file, and installs it once its header and index pass. The loaders then turn
 * category, subtype and variant into an id, look it up, check the record and give out copies, so
 * later changes to the slot do not disturb them. Colours are translated at load time through the
 * slot's remap tables, so after a palette change RemapDataFilePalettes must run before images are
 * loaded again. Folder selection moves the current folder that later relative file names depend
 * on.
 */
#include "shell/fileio.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/surface.h"
#include "shell/directdraw.h"
#include "shell/endian.h"
#include "shell/memory.h"
#include "shell/sprite.h"

// Without its trailing separator, and empty when the folder name did not fit. 256 bytes hold 255
// characters and the terminator.
char BasePath[256];
// Tried only after the base path has failed to supply a folder; empty while FallbackDataPathSet is
// 0.
char FallbackDataPath[256];
int FallbackDataPathSet = 0;
// Becomes 1 when the avi folder is entered under BasePath; finding it under the fallback leaves
// the flag alone.
int LocalAviFlag = 0;
// Indexed by slot number. A slot keeps its file name after a failed open, so asking for the same
// archive again answers 0 without another read until CloseDataFiles clears the names.
DataFile DataFiles[3];

namespace {

// Set even when the path was too long, so ChangeToDataDir does not repeat the error message on
// each call.
bool gBasePathInit = false;

// Archives and pictures larger than this are refused rather than read.
constexpr size_t kMaxDataFileBytes = 256u * 1024u * 1024u;
// The fixed part of an image record: id, width, height, flags, hotspot and
// the three block lengths.
constexpr size_t kRecordFixedBytes = 36;
// 4 bytes of file id, 256 colours of 4 bytes and a 4-byte image count: 4 + 1024 + 4 = 1032. The
// index entries, 8 bytes each, start right after.
constexpr size_t kArchiveHeaderBytes = 1032;
// The largest side that the 16-bit fields of a run-length header can hold.
constexpr uint32_t kMaxImageSide = 65535;


// The current folder changes only on success, so a caller can try another root after false.
bool EnterFolder(const std::string& root, const char* sub) {
  if (root.empty() || !plat::IsDirectory(root)) return false;
  // Null, an empty string and a single dot all mean the root itself.
  if (!sub || !*sub || (sub[0] == '.' && !sub[1])) {
    plat::SetCurrentDir(root);
    return true;
  }
  auto path = plat::ResolvePath(root, sub);
  if (!path || !plat::IsDirectory(*path)) return false;
  plat::SetCurrentDir(*path);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Data folders

void InitBasePath() {
  const std::string& cur = plat::CurrentDir();
  gBasePathInit = true;
  // Anything up to 255 characters fits with its terminator. A longer path leaves BasePath empty,
  // which EnterFolder refuses, so only the fallback can then be entered.
  if (cur.size() > 255) {
    BasePath[0] = '\0';
    FatalMessageBox("The base path is longer than 255 characters!\n");
    return;
  }
  std::memcpy(BasePath, cur.c_str(), cur.size() + 1);
  size_t n = cur.size();
  // A path that is a lone separator is kept, because cutting it would leave an empty root.
  if (n > 1 && (BasePath[n - 1] == '\\' || BasePath[n - 1] == '/')) BasePath[n - 1] = '\0';
}

// A null, empty or overlong path removes the fallback; the previous one is not kept.
void SetFallbackDataPath(const char* path) {
  if (!path || !*path || std::strlen(path) > 255) {
    FallbackDataPath[0] = '\0';
    FallbackDataPathSet = 0;
    return;
  }
  std::strcpy(FallbackDataPath, path);
  FallbackDataPathSet = 1;
}

// Tries the base path first, then the fallback. On 0 the current folder is still the one from
// before the call.
int ChangeToDataDir(const char* sub) {
  if (!gBasePathInit) InitBasePath();
  if (EnterFolder(BasePath, sub)) {
    if (sub && strcasecmp(sub, "avi") == 0) LocalAviFlag = 1;
    return 1;
  }
  if (FallbackDataPathSet && EnterFolder(FallbackDataPath, sub)) return 1;
  return 0;
}

// Tests by opening for reading, so a file that exists but cannot be opened counts as missing.
int FileExists(const char* name) {
  if (!name || !*name) return 0;
  FILE* f = plat::OpenFile(name, "r");
  if (!f) return 0;
  std::fclose(f);
  return 1;
}

// ---------------------------------------------------------------------------
// Bitmap files

uint32_t BitmapRowBytes(int32_t width, int bitsPerPixel) {
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  uint64_t bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel);
  // Rounds up to whole 32-bit units: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 = 2 units, so
  // 8 bytes. The sum is done in 64 bits because a large width times the depth can pass 32 bits.
  uint64_t bytes = (bits + 31) / 32 * 4;
  return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

namespace {

// The 14-byte file header, the 40-byte information header and the colour
// table. Only 1, 4 and 8 bits per pixel, uncompressed, are read.
bool ParseBitmapHeaders(const uint8_t* d, size_t size, BitmapInfo* info, uint32_t* pixelOffset,
                        bool eightBitOnly, const char* who) {
  // Clearing first leaves unused colour entries zero. After a false result the structure may be
  // partly filled and must not be used.
  std::memset(info, 0, sizeof *info);
  // 54 is 14 + 40, so the fixed-position reads below stay inside the data.
  if (!d || size < 54) {
    DebugPrint("%s: truncated bitmap header\n", who);
    return false;
  }
  if (d[0] != 'B' || d[1] != 'M') {
    DebugPrint("%s: not a bitmap file\n", who);
    return false;
  }
  *pixelOffset = ReadLe32(d + 10);
  const uint8_t* h = d + 14;
  info->biSize = ReadLe32(h);
  // The colour table is taken from fixed offset 54, which holds only for a 40-byte information
  // header.
  if (info->biSize != 40) {
    DebugPrint("%s: unsupported bitmap header size %u\n", who, info->biSize);
    return false;
  }
  info->biWidth = static_cast<int32_t>(ReadLe32(h + 4));
  info->biHeight = static_cast<int32_t>(ReadLe32(h + 8));
  info->biPlanes = ReadLe16(h + 12);
  info->biBitCount = ReadLe16(h + 14);
  info->biCompression = ReadLe32(h + 16);
  info->biSizeImage = ReadLe32(h + 20);
  info->biXPelsPerMeter = static_cast<int32_t>(ReadLe32(h + 24));
  info->biYPelsPerMeter = static_cast<int32_t>(ReadLe32(h + 28));
  info->biClrUsed = ReadLe32(h + 32);
  info->biClrImportant = ReadLe32(h + 36);

  int bits = info->biBitCount;
  if (eightBitOnly ? bits != 8 : (bits != 1 && bits != 4 && bits != 8)) {
    DebugPrint("%s: %d bits per pixel not supported\n", who, bits);
    return false;
  }
  if (info->biCompression != 0) {
    DebugPrint("%s: compressed bitmaps not supported\n", who);
    return false;
  }
  // A negative height marks top-down rows and is allowed. INT32_MIN is refused because it has no
  // positive counterpart for the row count.
  if (info->biWidth <= 0 || info->biHeight == 0 || info->biHeight == INT32_MIN) {
    DebugPrint("%s: bad bitmap size %d x %d\n", who, info->biWidth, info->biHeight);
    return false;
  }
  // Zero stands for the full table of the depth: 16 entries at 4 bits, 256 at 8 bits.
  uint32_t count = info->biClrUsed == 0 ? (1u << bits) : info->biClrUsed;
  // Also bounds the copy below to 1024 bytes and keeps the size sum from overflowing.
  if (count > 256) {
    DebugPrint("%s: %u colours\n", who, count);
    return false;
  }
  if (size < 54 + static_cast<size_t>(count) * 4) {
    DebugPrint("%s: truncated colour table\n", who);
    return false;
  }
  std::memcpy(info->colours, d + 54, static_cast<size_t>(count) * 4);
  return true;
}

// A whole picture file of the current folder, no larger than data files may be.
bool ReadBitmapFile(const char* path, std::vector<uint8_t>* bytes) {
  return plat::ReadWholeFile(path, bytes, kMaxDataFileBytes);
}

}  // namespace

// Accepts 8-bit bitmaps only. The pixel offset is discarded and pixel data is not required, so the
// start of a file is enough.
int ReadBitmapPaletteBytes(const uint8_t* data, size_t size, BitmapInfo* info) {
  uint32_t offset;
  return ParseBitmapHeaders(data, size, info, &offset, true, "ReadBitmapPalette") ? 1 : 0;
}

// Returns the rows in file order, padding included, in a tracked block that the caller must
// release with TrackedFree.
uint8_t* ReadBitmapBytes(const uint8_t* data, size_t size, BitmapInfo* info) {
  uint32_t offset;
  if (!ParseBitmapHeaders(data, size, info, &offset, false, "ReadBitmap")) return nullptr;
  // Widened before the sign is turned, so the negation cannot overflow.
  uint64_t rows = static_cast<uint64_t>(info->biHeight < 0 ? -static_cast<int64_t>(info->biHeight)
                                                           : info->biHeight);
  uint64_t need = static_cast<uint64_t>(BitmapRowBytes(info->biWidth, info->biBitCount)) * rows;
  // Zero also covers a row size too large for BitmapRowBytes to return.
  if (need == 0 || need > UINT32_MAX) {
    DebugPrint("ReadBitmap: image too large\n");
    return nullptr;
  }
  // Uncompressed bitmaps may leave this field zero, so it is filled in for the callers. A stated
  // size above the need is accepted and copied whole; a smaller one would let row readers run past
  // the block.
  if (info->biSizeImage == 0) {
    info->biSizeImage = static_cast<uint32_t>(need);
  } else if (info->biSizeImage < need) {
    DebugPrint("ReadBitmap: image size %u below %llu bytes of rows\n", info->biSizeImage,
               static_cast<unsigned long long>(need));
    return nullptr;
  }
  // The offset is compared first so that the subtraction cannot wrap around.
  if (offset > size || size - offset < info->biSizeImage) {
    DebugPrint("ReadBitmap: truncated pixel data\n");
    return nullptr;
  }
  uint8_t* bits = static_cast<uint8_t*>(TrackedAlloc(info->biSizeImage));
  if (!bits) return nullptr;
  std::memcpy(bits, data + offset, info->biSizeImage);
  return bits;
}

int ReadBitmapPalette(const char* path, BitmapInfo* info) {
  if (!path || !*path || !info) return 0;
  FILE* f = plat::OpenFile(path, "rb");
  if (!f) {
    DebugPrint("ReadBitmapPalette: unable to open %s\n", path);
    return 0;
  }
  // Room for both headers and a full table of 256 four-byte colours, 1078 bytes.
  uint8_t head[54 + 1024];
  // A short read is no error here: the parser gets the real byte count and decides whether the
  // headers and colours are complete.
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return ReadBitmapPaletteBytes(head, n, info);
}

// The result is a tracked block owned by the caller. The size stays 0 on failure, and info keeps
// the sign of the file's height although the returned rows run top-down in both cases.
uint8_t* ReadBitmapTopDown(const char* path, BitmapInfo* info, uint32_t* size) {
  if (size) *size = 0;
  if (!path || !*path || !info) return nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadBitmapFile(path, &bytes)) return nullptr;
  uint8_t* stored = ReadBitmapBytes(bytes.data(), bytes.size(), info);
  if (!stored) return nullptr;
  uint32_t row = BitmapRowBytes(info->biWidth, info->biBitCount);
  uint32_t rows = static_cast<uint32_t>(info->biHeight < 0 ? -static_cast<int64_t>(info->biHeight)
                                                           : info->biHeight);
  uint32_t total = row * rows;  // fits: ReadBitmapBytes checked it against the image size
  uint8_t* out = total ? static_cast<uint8_t*>(TrackedAlloc(total)) : nullptr;
  if (out) {
    // A top-down file is already in order; only bottom-up rows are turned.
    for (uint32_t y = 0; y < rows; ++y) {
      // With 3 bottom-up rows, output rows 0, 1, 2 come from stored rows 2, 1, 0.
      uint32_t from = info->biHeight > 0 ? rows - 1 - y : y;
      std::memcpy(out + static_cast<size_t>(y) * row, stored + static_cast<size_t>(from) * row, row);
    }
    if (size) *size = total;
  }
  // The stored copy is released whether or not the output block could be allocated.
  TrackedFree(stored);
  return out;
}

// The flags in bitmap must be set before the call, since MakeBitmap takes its requests from them.
// Returns bitmap itself, or null on failure.
Bitmap* LoadBitmapFile(const char* path, Bitmap* bitmap) {
  if (!path || !*path || !bitmap) return nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadBitmapFile(path, &bytes)) {
    DebugPrint("LoadBitmapFile: unable to read %s\n", path);
    return nullptr;
  }
  BitmapInfo info;
  uint8_t* bits = ReadBitmapBytes(bytes.data(), bytes.size(), &info);
  if (!bits) return nullptr;
  // Pictures are made from 8-bit rows; other depths would be read short.
  Bitmap* result = nullptr;
  if (info.biBitCount != 8) {
    DebugPrint("LoadBitmapFile: %s is not an 8-bit bitmap\n", path);
  } else if (MakeBitmap(&info, bits, bitmap, nullptr) != 0) {
    result = bitmap;
  }
  // Freed after success as well, so the finished bitmap must not depend on these rows.
  TrackedFree(bits);
  return result;
}

// ---------------------------------------------------------------------------
// Run-length images

namespace {

// Walks every group of every row, checking the layout as it goes; fn(row,
// column, skip, count, literal pixels or null) sees each group once.
// Rows must follow each other in the block (gaps allowed, no overlap), so
// the walk, the remap and the blitters touch each byte at most once a row.
template <typename Fn>
bool WalkRle(const uint8_t* image, size_t size, RleLayout layout, Fn&& fn) {
  if (!image || size < 4) return false;
  uint32_t width = ReadLe16(image);
  uint32_t height = ReadLe16(image + 2);
  size_t offsetBytes = layout == RleLayout::PixelRuns32 ? 4 : 2;
  // At most 4 + 4 * 65535 bytes, so the sum cannot overflow.
  size_t tableEnd = 4 + offsetBytes * height;
  if (tableEnd > size) return false;
  bool literal = layout != RleLayout::MaskRuns;
  size_t previousEnd = tableEnd;
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* entry = image + 4 + offsetBytes * row;
    size_t pos = offsetBytes == 4 ? ReadLe32(entry) : ReadLe16(entry);
    // The first row may not start inside the offset table, and later rows may not reach back into
    // an earlier one. Shared bytes would be translated twice by RemapRleImage, which works in
    // place.
    if (pos < previousEnd || pos > size) return false;
    uint32_t col = 0;
    while (col < width) {
      // pos never exceeds size here, so the subtraction cannot wrap. A group of skip 0 and count 0
      // does not move the column but uses two bytes, so a row of such groups still ends.
      if (size - pos < 2) return false;
      uint32_t skip = image[pos];
      uint32_t count = image[pos + 1];
      pos += 2;
      // A row must land on the width exactly: for width 10, groups (2, 3) and (1, 4) take the
      // column from 0 to 5 to 10, while a last group of (1, 5) would be refused.
      if (col + skip + count > width) return false;
      const uint8_t* pixels = nullptr;
      if (literal) {
        if (size - pos < count) return false;
        pixels = image + pos;
        pos += count;
      }
      // Runs before later groups are checked, so a callback can be called for an image that is
      // rejected in the end. Callers that write output should validate first.
      fn(row, col, skip, count, pixels);
      col += skip + count;
    }
    previousEnd = pos;
  }
  return true;
}

}  // namespace

bool RleImageValid(const uint8_t* image, size_t size, RleLayout layout) {
  return WalkRle(image, size, layout, [](uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*) {});
}

bool RleImageDecode(const uint8_t* image, size_t size, RleLayout layout, uint8_t fill,
                    std::vector<uint8_t>* pixels, int* width, int* height) {
  // Validating before the output is touched leaves pixels unchanged when the image is refused.
  if (!RleImageValid(image, size, layout)) return false;
  int w = ReadLe16(image);
  int h = ReadLe16(image + 2);
  // Transparent runs need very few bytes, so a small file can declare a huge picture. The limit is
  // 67108864 pixels, which 8192 x 8192 just meets.
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > (64u << 20)) return false;
  pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
  // The result can be ignored because the same bytes have just passed the same walk.
  WalkRle(image, size, layout,
          [&](uint32_t row, uint32_t col, uint32_t skip, uint32_t count, const uint8_t* lit) {
            uint8_t* out = pixels->data() + static_cast<size_t>(row) * w + col + skip;
            if (lit) std::memcpy(out, lit, count);
            else std::memset(out, 1, count);
          });
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

// There is no size to check against, so the image must already have passed RleImageValid in the
// matching pixel-run layout. Format 1 means 32-bit row offsets and other values 16-bit ones. Mask
// runs must not come here, because they have no pixel bytes to step over.
void RemapRleImage(uint8_t* image, int, int format, const uint8_t* table) {
  if (!image || !table) return;
  uint32_t width = ReadLe16(image);
  uint32_t height = ReadLe16(image + 2);
  for (uint32_t row = 0; row < height; ++row) {
    size_t pos = format == 1 ? ReadLe32(image + 4 + 4 * row) : ReadLe16(image + 4 + 2 * row);
    uint32_t col = 0;
    while (col < width) {
      uint32_t skip = image[pos];
      uint32_t count = image[pos + 1];
      pos += 2;
      // The bytes are replaced in place, so a second call would translate already translated
      // colours. Pass a fresh copy each time.
      for (uint32_t i = 0; i < count; ++i) image[pos + i] = table[image[pos + i]];
      pos += count;
      col += skip + count;
    }
  }
}

// ---------------------------------------------------------------------------
// Object data files

namespace {

// Parallel to kSlotIds; both are indexed by slot number and must keep the same order.
const char* const kSlotNames[3] = {"title.dat", "shared.dat", "objects.dat"};
const uint32_t kSlotIds[3] = {kTitleFileId, kSharedFileId, kObjectsFileId};

// Drops the contents but keeps the folder and file name, so SelectDataFile still recognises the
// slot.
void CloseDataFile(DataFile& f) {
  f.bytes.clear();
  f.bytes.shrink_to_fit();
  f.index.clear();
  f.index.shrink_to_fit();
  f.count = 0;
  f.open = 0;
}

// With the names cleared, the next SelectDataFile reports a change and the file is read again.
void ForgetDataFile(DataFile& f) {
  CloseDataFile(f);
  f.folder[0] = '\0';
  f.fileName[0] = '\0';
}

// Needs f.colours to be filled already. Without an installed palette the table maps each index to
// itself.
void BuildRemap(DataFile& f) {
  const GamePalette* palette = InstalledGamePalette();
  for (int i = 0; i < 256; ++i) {
    uint32_t c = f.colours[i];
    f.remap[i] = palette ? NearestPaletteIndex(palette, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0)
                         : static_cast<uint8_t>(i);
    // Images of format 3 use this table so that their first ten colours survive for the army
    // remap: index 7 stays 7, while index 12 becomes remap[12].
    f.remapKeep10[i] = i < 10 ? static_cast<uint8_t>(i) : f.remap[i];
  }
}

// Checks the header and the index against the bytes and installs them.
int AttachDataFile(DataFile& f, uint32_t expectedId, std::vector<uint8_t> bytes) {
  const char* name = f.fileName;
  if (bytes.size() < 4 || ReadLe32(bytes.data()) != expectedId) {
    DebugPrint("Invalid file id in object data file <%s>\n", name);
    return 0;
  }
  if (bytes.size() < kArchiveHeaderBytes) {
    DebugPrint("Truncated object data file <%s>\n", name);
    return 0;
  }
  // A count of 0 or less is an archive without images.
  int32_t count = std::max(static_cast<int32_t>(ReadLe32(bytes.data() + 1028)), 0);
  // Multiplying in 64 bits avoids overflow with a huge count. The header check above keeps the
  // subtraction from wrapping; a 1048-byte file has room for two entries.
  if (static_cast<uint64_t>(count) * 8 > bytes.size() - kArchiveHeaderBytes) {
    DebugPrint("Invalid image count %d in object data file <%s>\n", count, name);
    return 0;
  }
  std::vector<DataFileIndexEntry> index(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes.data() + kArchiveHeaderBytes + 8 * static_cast<size_t>(i);
    index[i] = {ReadLe32(e), ReadLe32(e + 4)};
    // The index is searched by binary search, so it must be strictly sorted.
    if (i > 0 && static_cast<int32_t>(index[i].id) <= static_cast<int32_t>(index[i - 1].id)) {
      DebugPrint("Index out of order at entry %d in object data file <%s>\n", i, name);
      return 0;
    }
    // Offsets are checked when their record is loaded: one bad entry loses
    // only its own image.
  }
  // Nothing in the slot changes before this point, so a rejected file leaves it as the caller
  // prepared it. The colours must be stored before BuildRemap reads them.
  for (int i = 0; i < 256; ++i) f.colours[i] = ReadLe32(bytes.data() + 4 + 4 * i);
  f.bytes = std::move(bytes);
  f.index = std::move(index);
  f.count = count;
  f.open = 1;
  BuildRemap(f);
  return 1;
}

// Categories 1 to 9 belong to the title archive and 20 upwards to the objects archive; the rest,
// such as 0 and 10 to 19, are shared.
int ArchiveSlotFor(int category) {
  if (category >= 20) return kDataFileObjects;
  if (category >= 1 && category <= 9) return kDataFileTitle;
  return kDataFileShared;
}

// Compares ids as signed numbers, the same order AttachDataFile enforces; an unsigned comparison
// would misplace ids with the top bit set. A closed archive has an empty index and gives null.
const DataFileIndexEntry* FindIndexEntry(const DataFile& f, uint32_t id) {
  auto it = std::lower_bound(f.index.begin(), f.index.end(), static_cast<int32_t>(id),
                             [](const DataFileIndexEntry& e, int32_t want) {
                               return static_cast<int32_t>(e.id) < want;
                             });
  if (it == f.index.end() || it->id != id) return nullptr;
  return &*it;
}

// The block pointers point into the bytes of the DataFile, so a record is good only until that
// archive is closed or replaced.
struct ImageRecord {
  uint32_t id;
  int32_t width, height;
  uint32_t flags;
  int32_t hotX, hotY;
  int format;
  const uint8_t* image;
  uint32_t imageSize;
  const uint8_t* shadow;
  uint32_t shadowSize;
  const uint8_t* mask;
  uint32_t maskSize;
};

// 1 is the large run-length form, 2 the small one, 3 the small army form and 0 raw pixel rows. If
// several bits are set, the lowest one decides.
int FormatOfFlags(uint32_t flags) {
  if (flags & 0x4) return 1;
  if (flags & 0x8) return 2;
  if (flags & 0x10) return 3;
  return 0;
}

// Reads a 32-bit length and the bytes after it, then moves pos past both. pos must not lie beyond
// the end on entry. A zero length is valid and means the block is absent.
bool ReadBlock(const std::vector<uint8_t>& bytes, size_t* pos, const uint8_t** block, uint32_t* length) {
  if (bytes.size() - *pos < 4) return false;
  uint32_t n = ReadLe32(bytes.data() + *pos);
  *pos += 4;
  if (bytes.size() - *pos < n) return false;
  *block = bytes.data() + *pos;
  *length = n;
  *pos += n;
  return true;
}

// Reads four header bytes unchecked, so it must come after RleImageValid has accepted the block.
bool RleSizeIs(const uint8_t* image, int32_t width, int32_t height) {
  return ReadLe16(image) == static_cast<uint32_t>(width) && ReadLe16(image + 2) == static_cast<uint32_t>(height);
}

// Reads and checks the whole record once, so that what the blitters and
// mask users get always matches its width and height.
bool ParseImageRecord(const DataFile& f, const DataFileIndexEntry& entry, ImageRecord* r) {
  const std::vector<uint8_t>& b = f.bytes;
  size_t pos = entry.offset;
  // The position is tested first so that the subtraction cannot wrap. The 36 bytes are six 4-byte
  // fields and three block lengths.
  if (!f.open || pos > b.size() || b.size() - pos < kRecordFixedBytes) {
    DebugPrint("Error seeking to location %d in data file.\n", static_cast<int>(entry.offset));
    return false;
  }
  const uint8_t* p = b.data() + pos;
  r->id = ReadLe32(p);
  // The record repeats its id, which exposes an index offset that points at the wrong place.
  if (r->id != entry.id) {
    DebugPrint("Error in validating object in data file.\n");
    return false;
  }
  r->width = static_cast<int32_t>(ReadLe32(p + 4));
  r->height = static_cast<int32_t>(ReadLe32(p + 8));
  r->flags = ReadLe32(p + 12);
  r->hotX = static_cast<int32_t>(ReadLe32(p + 16));
  r->hotY = static_cast<int32_t>(ReadLe32(p + 20));
  r->format = FormatOfFlags(r->flags);
  pos += 24;
  // The order is fixed: each block starts where the previous one ends, so even an unused block
  // must be stepped over.
  if (!ReadBlock(b, &pos, &r->image, &r->imageSize) || !ReadBlock(b, &pos, &r->shadow, &r->shadowSize) ||
      !ReadBlock(b, &pos, &r->mask, &r->maskSize)) {
    DebugPrint("Truncated image %u in data file <%s>.\n", entry.id, f.fileName);
    return false;
  }
  // This limit also lets LoadDataFileMask store both sides in 16 bits without loss.
  if (r->width < 0 || r->height < 0 || static_cast<uint32_t>(r->width) > kMaxImageSide ||
      static_cast<uint32_t>(r->height) > kMaxImageSide) {
    DebugPrint("Bad size %d x %d of image %u in data file <%s>.\n", r->width, r->height, entry.id, f.fileName);
    return false;
  }
  // An empty image block is accepted, since a record may carry only a shadow or a mask.
  if (r->imageSize > 0) {
    bool good;
    if (r->format == 0) {
      // Raw rows are 8-bit and padded to 4 bytes, and the block must match exactly: 5 x 3 pixels
      // need 8 * 3 = 24 bytes.
      uint64_t need = static_cast<uint64_t>(BitmapRowBytes(r->width, 8)) * static_cast<uint64_t>(r->height);
      good = need != 0 && r->imageSize == need;
    } else {
      // Formats 2 and 3 share one layout and differ only in the remap table used on loading.
      RleLayout layout = r->format == 1 ? RleLayout::PixelRuns32 : RleLayout::PixelRuns16;
      good = RleImageValid(r->image, r->imageSize, layout) && RleSizeIs(r->image, r->width, r->height);
    }
    if (!good) {
      DebugPrint("Bad pixel data of image %u in data file <%s>.\n", entry.id, f.fileName);
      return false;
    }
  }
  if (r->shadowSize > 0 && !(RleImageValid(r->shadow, r->shadowSize, RleLayout::MaskRuns) &&
                             RleSizeIs(r->shadow, r->width, r->height))) {
    DebugPrint("Bad shadow of image %u in data file <%s>.\n", entry.id, f.fileName);
    return false;
  }
  // The mask block is checked by the mask reader alone: a short mask does
  // not cost the image and its shadow.
  return true;
}

// One bit a pixel, rounded up to 32 bits: 33 pixels take 8 bytes.
uint32_t MaskRowBytes(int32_t width) { return static_cast<uint32_t>(width + 31) / 32 * 4; }

uint8_t* CopyBlock(const uint8_t* block, uint32_t size) {
  uint8_t* copy = static_cast<uint8_t*>(TrackedAlloc(size));
  if (copy) std::memcpy(copy, block, size);
  return copy;
}

}  // namespace

// Returns 1 when the slot already carries the requested names, which does not mean that it is
// open. On 0 the new names are stored and the caller must replace the contents.
int SelectDataFile(const char* name, DataFile** record, uint32_t* fileId) {
  if (!name) name = "";
  int slot;
  char folder[256] = "";
  if (std::strcmp(name, "title") == 0) {
    slot = kDataFileTitle;
  } else if (std::strcmp(name, "shared") == 0) {
    slot = kDataFileShared;
  } else {
    slot = kDataFileObjects;
    int n = std::snprintf(folder, sizeof folder, "%s\\objects", name);
    // An empty folder marks a name that was too long; OpenDataFile refuses it instead of using a
    // shortened path.
    if (n < 0 || static_cast<size_t>(n) >= sizeof folder) folder[0] = '\0';
  }
  DataFile& f = DataFiles[slot];
  *record = &f;
  *fileId = kSlotIds[slot];
  // The objects slot uses one file name for each folder, so the folder has to be compared. Its
  // file name is tested only to tell a used slot from a forgotten one.
  bool same = slot == kDataFileObjects ? (f.fileName[0] && std::strcmp(f.folder, folder) == 0)
                                       : std::strcmp(f.fileName, kSlotNames[slot]) == 0;
  if (same) return 1;
  std::strcpy(f.folder, folder);
  std::strcpy(f.fileName, kSlotNames[slot]);
  return 0;
}

int OpenDataFile(const char* name) {
  if (!name) return 0;
  // Returns to the base first, because an earlier call may have left the current folder inside an
  // objects folder.
  ChangeToDataDir("");
  DataFile* f;
  uint32_t id;
  if (SelectDataFile(name, &f, &id)) return f->open;
  bool entered = f == &DataFiles[kDataFileObjects] ? (f->folder[0] && ChangeToDataDir(f->folder)) : true;
  // The old contents go before the new file is read, so a failed open leaves the slot closed
  // rather than holding data under the wrong name.
  CloseDataFile(*f);
  std::vector<uint8_t> bytes;
  if (!entered || !plat::ReadWholeFile(f->fileName, &bytes, kMaxDataFileBytes)) {
    DebugPrint("Unable to open object data file <%s>\n", f->fileName);
    return 0;
  }
  return AttachDataFile(*f, id, std::move(bytes));
}

// Copies the data, so the caller keeps ownership. The slot is named too, so a later OpenDataFile
// for title or shared uses these bytes instead of reading the disk.
int OpenDataFileFromBytes(int slot, const uint8_t* data, size_t size) {
  if (slot < 0 || slot > 2 || (!data && size)) return 0;
  DataFile& f = DataFiles[slot];
  CloseDataFile(f);
  std::strcpy(f.fileName, kSlotNames[slot]);
  if (size < 4 || ReadLe32(data) != kSlotIds[slot]) {
    DebugPrint("Invalid file id in object data file <%s>\n", f.fileName);
    return 0;
  }
  return AttachDataFile(f, kSlotIds[slot], std::vector<uint8_t>(data, data + size));
}

// Affects later loads only; pictures already loaded keep their colours until they are reloaded.
void RemapDataFilePalettes() {
  // A closed archive builds its tables when it opens.
  for (DataFile& f : DataFiles) {
    if (f.open) BuildRemap(f);
  }
}

void CloseDataFiles() {
  // The names go too, so that a later open reads the files again.
  for (DataFile& f : DataFiles) ForgetDataFile(f);
}

// Packs the variant into the low 7 bits, the subtype above it and the category from bit 19.
// Category 20, subtype 3, variant 5 gives (81920 + 3) * 128 + 5 = 10486149.
uint32_t DataFileImageId(int category, int subtype, int variant) {
  return (static_cast<uint32_t>(category) * 4096u + static_cast<uint32_t>(subtype)) * 128u +
         static_cast<uint32_t>(variant);
}

void FreeDataFileImage(Sprite* sprite) {
  if (!sprite) return;
  // Goes first, because a plan relies on the image it was built from.
  DropSpritePlan(sprite);
  if (sprite->image) {
    // The format tells a surface from a tracked block, so it must not change while the sprite
    // holds an image.
    if (sprite->format == 0) ReleaseOffscreenSurface(static_cast<plat::Surface*>(sprite->image));
    else TrackedFree(sprite->image);
  }
  TrackedFree(sprite->shadow);
  // Clearing the pointers makes a second call harmless for them. The key stays, so
  // ReloadDataFileImage can still find the record.
  sprite->image = nullptr;
  sprite->shadow = nullptr;
}

int LoadDataFileImage(Sprite* sprite, int category, int subtype, int variant, uint32_t flags) {
  if (!sprite) return 0;
  // The old pointers are overwritten, not freed: a sprite that already owns an image must go
  // through FreeDataFileImage first. Whenever 0 is returned, both pointers are null.
  sprite->image = nullptr;
  sprite->shadow = nullptr;
  uint32_t id = DataFileImageId(category, subtype, variant);
  DataFile& f = DataFiles[ArchiveSlotFor(category)];
  const DataFileIndexEntry* entry = FindIndexEntry(f, id);
  if (!entry) return 0;
  ImageRecord r;
  if (!ParseImageRecord(f, *entry, &r)) return 0;

  sprite->key = id;
  sprite->size = {0, 0, r.width, r.height};
  // Of the caller's flags only bit 0, the request for no colour key, is kept in the sprite.
  sprite->flags = r.flags | (flags & 1);
  sprite->format = r.format;
  sprite->hotX = static_cast<int16_t>(r.hotX);
  sprite->hotY = static_cast<int16_t>(r.hotY);

  if (r.imageSize > 0) {
    if (r.format == 0) {
      sprite->image = CreateBitmapSurface(r.image, r.imageSize, r.width, r.height, f.remap, flags);
    } else {
      uint8_t* image = CopyBlock(r.image, r.imageSize);
      if (!image) return 0;
      // Only the copy is translated. The archive keeps its original colours, so the same record
      // can be loaded again under another palette.
      RemapRleImage(image, 0, r.format, r.format == 3 ? f.remapKeep10 : f.remap);
      sprite->image = image;
    }
  }
  if (r.shadowSize > 0) {
    sprite->shadow = CopyBlock(r.shadow, r.shadowSize);
    if (!sprite->shadow) {
      // Releases the image made above, so a failed load leaves nothing for the caller to free.
      FreeDataFileImage(sprite);
      return 0;
    }
  }
  return 1;
}

// Refills a raw picture in its existing surface, so pointers to that surface stay good. A sprite
// without an image is loaded anew; in other cases its blocks are freed and the result is 0. A
// refill that fails also returns 0 but keeps the surface.
int ReloadDataFileImage(Sprite* sprite, uint32_t flags) {
  if (!sprite) return 0;
  int category = static_cast<int>((sprite->key >> 19) & 0x7F);
  int subtype = static_cast<int>((sprite->key >> 7) & 0x3FF);
  int variant = static_cast<int>(sprite->key & 0x7F);
  if (!sprite->image) {
    // There is no image here, but a shadow may remain, and LoadDataFileImage would overwrite its
    // pointer.
    FreeDataFileImage(sprite);
    return LoadDataFileImage(sprite, category, subtype, variant, flags);
  }
  const DataFile& f = DataFiles[ArchiveSlotFor(category)];
  const DataFileIndexEntry* entry = FindIndexEntry(f, sprite->key);
  ImageRecord r;
  if (sprite->format == 0 && entry && ParseImageRecord(f, *entry, &r) && r.imageSize > 0 && r.format == 0) {
    return ReloadBitmapSurface(static_cast<plat::Surface*>(sprite->image), r.image, r.imageSize, r.width,
                               r.height, f.remap, flags);
  }
  FreeDataFileImage(sprite);
  return 0;
}

int LoadDataFileMask(ObjectMask* mask, int category, int subtype, int variant) {
  if (!mask) return 0;
  // Overwrites any earlier bits pointer without freeing it, so the mask must own nothing on entry.
  std::memset(mask, 0, sizeof *mask);
  uint32_t id = DataFileImageId(category, subtype, variant);
  const DataFile& f = DataFiles[ArchiveSlotFor(category)];
  const DataFileIndexEntry* entry = FindIndexEntry(f, id);
  if (!entry) return 0;
  ImageRecord r;
  if (!ParseImageRecord(f, *entry, &r)) return 0;
  // No mask block still counts as success: the size is set and bits stays null, which callers must
  // allow for.
  if (r.maskSize == 0) {
    mask->width = static_cast<uint16_t>(r.width);
    mask->height = static_cast<uint16_t>(r.height);
    return 1;
  }
  uint32_t rowBytes = MaskRowBytes(r.width);
  uint64_t need = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(r.height);
  // A block longer than needed is accepted and only the needed part is copied. An image with a
  // zero side has no mask rows and is refused.
  if (r.maskSize < need || need == 0) {
    DebugPrint("Bad mask of image %u in data file <%s>.\n", entry->id, f.fileName);
    return 0;
  }
  mask->bits = CopyBlock(r.mask, static_cast<uint32_t>(need));
  if (!mask->bits) return 0;
  mask->width = static_cast<uint16_t>(r.width);
  mask->height = static_cast<uint16_t>(r.height);
  mask->bitsSize = static_cast<uint32_t>(need);
  bool any = false;
  for (int32_t y = 0; y < r.height; ++y) {
    const uint8_t* row = mask->bits + static_cast<size_t>(y) * rowBytes;
    for (uint32_t i = 0; i < rowBytes; ++i) {
      if (!row[i]) continue;
      // The bounds work in whole bytes, so x is the column of the first pixel in the byte. If
      // bytes 1 and 3 of a row are the only non-zero ones, left is 8 and right is 24. A mask
      // without set bits keeps all four bounds at 0.
      int32_t x = static_cast<int32_t>(i) * 8;
      if (!any) {
        mask->left = mask->right = x;
        mask->top = mask->bottom = y;
        any = true;
      } else {
        mask->left = std::min(mask->left, x);
        mask->right = std::max(mask->right, x);
        mask->top = std::min(mask->top, y);
        mask->bottom = std::max(mask->bottom, y);
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Raw pictures on surfaces

namespace {

// Copies the rows into a surface of the same size through remap and sets
// its colour key; false when the rows or the lock fail.
bool FillBitmapSurface(plat::Surface* surface, const uint8_t* pixels, size_t size, int32_t width, int32_t height,
                       const uint8_t* remap, uint32_t flags, const char* who) {
  uint32_t rows = static_cast<uint32_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  // Checked before the lock, so this failure needs no unlock.
  if (static_cast<uint64_t>(BitmapRowBytes(width, 8)) * rows > size) {
    DebugPrint("Error sprite from stream in %s.\n", who);
    return false;
  }
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (plat::Lock(surface, &bits, &pitch) != plat::kDisplayOk) {
    DebugPrint("Error on Lock in %s", who);
    return false;
  }
  int32_t key = 0;
  // The signed height is passed on because it carries the row order. The call also supplies the
  // colour key used below.
  CopyBitmapBits(bits, pitch, pixels, width, height, remap, &key);
  plat::Unlock(surface);
  if (!(flags & 1)) plat::SetSurfaceKey(surface, key);
  return true;
}

// Zero sides are refused, and bounding the height on both sides lets the callers negate it without
// overflow.
bool SurfaceSizeOk(int32_t width, int32_t height) {
  return width > 0 && height != 0 && width <= plat::kMaxSurfaceSide && height >= -plat::kMaxSurfaceSide &&
         height <= plat::kMaxSurfaceSide;
}

}  // namespace

plat::Surface* CreateBitmapSurface(const uint8_t* pixels, size_t size, int32_t width, int32_t height,
                                   const uint8_t* remap, uint32_t flags) {
  if (!pixels || !SurfaceSizeOk(width, height)) {
    DebugPrint("Error sprite from stream in CreateBitmapSurface().\n");
    return nullptr;
  }
  int32_t rows = height < 0 ? -height : height;
  // Only the system-memory bit of the flags is passed on; the colour key is set later, once the
  // pixels are known.
  plat::Surface* surface = CreateOffscreenSurface(width, rows, flags & kSurfaceSystemMemory, -1);
  if (!surface) {
    DebugPrint("Unable to create directdraw surface in CreateBitmapSurface()");
    return nullptr;
  }
  if (!FillBitmapSurface(surface, pixels, size, width, height, remap, flags, "CreateBitmapSurface()")) {
    // The caller receives either a filled surface or null, never an empty one it would have to
    // release.
    ReleaseOffscreenSurface(surface);
    return nullptr;
  }
  return surface;
}

// The surface is not resized, so the picture must have exactly its size; the sign of the height
// affects only the row order.
int ReloadBitmapSurface(plat::Surface* surface, const uint8_t* pixels, size_t size, int32_t width, int32_t height,
                        const uint8_t* remap, uint32_t flags) {
  if (!surface || !pixels || !SurfaceSizeOk(width, height) || plat::SurfaceWidth(surface) != width ||
      plat::SurfaceHeight(surface) != (height < 0 ? -height : height)) {
    DebugPrint("Error sprite from stream in ReloadBitmapSurface().\n");
    return 0;
  }
  return FillBitmapSurface(surface, pixels, size, width, height, remap, flags, "ReloadBitmapSurface()") ? 1 : 0;
}

// ---------------------------------------------------------------------------

void FileioReset() {
  // The next ChangeToDataDir takes whatever folder is current by then as the new base, so the
  // current folder should be restored before that call.
  BasePath[0] = '\0';
  gBasePathInit = false;
  FallbackDataPath[0] = '\0';
  FallbackDataPathSet = 0;
  LocalAviFlag = 0;
  for (DataFile& f : DataFiles) ForgetDataFile(f);
}
