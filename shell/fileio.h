#pragma once
// Data folders, bitmap files and the image archives (object data files).
//
// Everything read here comes from outside: each reader parses bytes it holds
// in memory and checks every length, count and offset against them; the
// file entry points are thin wrappers that read the file first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "shell/display.h"

struct Sprite;
namespace plat {
struct Surface;
}

// ---------------------------------------------------------------------------
// Data folders

extern char BasePath[256];
extern char FallbackDataPath[256];
extern int FallbackDataPathSet;
extern int LocalAviFlag;

// The current folder becomes the data root.
void InitBasePath();
// Sets (or, with null or "", clears) the second data root tried when a
// subfolder is missing under the first.
void SetFallbackDataPath(const char* path);
// Enters a data subfolder ("", "." or null: the root itself), under
// BasePath or else under the fallback root. Names may use '\' or '/' and
// any letter case; a name that would leave the root is refused. 1 when
// entered, else 0 with the current folder unchanged.
int ChangeToDataDir(const char* sub);
// 1 when the file (relative to the current folder) opens for reading.
int FileExists(const char* name);

// ---------------------------------------------------------------------------
// Bitmap files

#pragma pack(push, 1)
struct RgbQuad {
  uint8_t blue, green, red, reserved;
};
#pragma pack(pop)

// The information header of a device-independent bitmap and its colours.
struct BitmapInfo {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // positive: rows stored bottom-up
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;  // the hotspot of game pictures
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
  RgbQuad colours[256];
};

// Bytes of one stored row: width x bits rounded up to whole 32-bit words.
uint32_t BitmapRowBytes(int32_t width, int bitsPerPixel);

// In-memory readers; `data` holds the BMP from its first byte.
int ReadBitmapPaletteBytes(const uint8_t* data, size_t size, BitmapInfo* info);
// Returns the pixel rows as stored (a tracked heap block of
// info->biSizeImage bytes) or null. Accepts 1, 4 and 8 bits per pixel.
uint8_t* ReadBitmapBytes(const uint8_t* data, size_t size, BitmapInfo* info);

// File readers (paths relative to the current folder).
int ReadBitmapPalette(const char* path, BitmapInfo* info);  // 8-bit files only
// The rows top row first (whatever the file's order), their size in *size.
uint8_t* ReadBitmapTopDown(const char* path, BitmapInfo* info, uint32_t* size);
// An 8-bit picture file made into `bitmap` (its request flags set by the caller).
Bitmap* LoadBitmapFile(const char* path, Bitmap* bitmap);

// ---------------------------------------------------------------------------
// Run-length images
//
// Pixel-run layout: u16 width, u16 height, height row offsets (u16 or u32)
// from the image start, rows of {skip, count, count pixels}; mask-run layout:
// the same with u16 offsets and rows of {skip, run}. The blitters trust an
// image that passed RleImageValid.

// Row offsets inside the block, each row's groups summing to the width, and
// every byte read inside the block.
bool RleImageValid(const uint8_t* image, size_t size, RleLayout layout);
// Decodes a valid image into width x height bytes, top row first:
// transparent pixels become `fill`, mask-run covered pixels 1.
bool RleImageDecode(const uint8_t* image, size_t size, RleLayout layout, uint8_t fill,
                    std::vector<uint8_t>* pixels, int* width, int* height);
// Passes every literal pixel of a pixel-run image through table, in place.
// format 1: 32-bit row offsets; 2 and 3: 16-bit.
void RemapRleImage(uint8_t* image, int ignored, int format, const uint8_t* table);

// ---------------------------------------------------------------------------
// Object data files (image archives)

enum : uint32_t {
  kObjectsFileId = 0x81920666,
  kTitleFileId = 0x81920667,
  kSharedFileId = 0x81920668,
};
enum { kDataFileTitle = 0, kDataFileShared = 1, kDataFileObjects = 2 };

struct DataFileIndexEntry {
  uint32_t id;
  uint32_t offset;
};

struct DataFile {
  char folder[256];    // below the root: "" for title and shared, "<mission>\objects"
  char fileName[256];  // "title.dat", "shared.dat", "objects.dat"
  // The whole file, read once when opened and checked against its index.
  std::vector<uint8_t> bytes;
  int open;
  int32_t count;
  std::vector<DataFileIndexEntry> index;
  uint32_t colours[256];  // as stored: red in the low byte
  uint8_t remap[256];
  uint8_t remapKeep10[256];
};

extern DataFile DataFiles[3];

// Record and file id for "title", "shared" or a mission folder name; 1 when
// the record already holds that file, else fills folder and file name and 0.
int SelectDataFile(const char* name, DataFile** record, uint32_t* fileId);
// Opens title.dat, shared.dat or "<mission folder>\objects\objects.dat".
int OpenDataFile(const char* name);
// Installs an archive held in memory into a slot, checked as OpenDataFile
// checks a file (no file system involved).
int OpenDataFileFromBytes(int slot, const uint8_t* data, size_t size);
void RemapDataFilePalettes();
void CloseDataFiles();

// The packed image id of a category, subtype and variant.
uint32_t DataFileImageId(int category, int subtype, int variant);

// Loads one image and its shadow into a sprite; 1 when found and sound.
int LoadDataFileImage(Sprite* sprite, int category, int subtype, int variant, uint32_t flags);
int ReloadDataFileImage(Sprite* sprite, uint32_t flags);
// Releases what LoadDataFileImage put into a sprite.
void FreeDataFileImage(Sprite* sprite);

// Raw record pixels (device-independent rows: padded to 4 bytes, bottom-up
// for a positive height) made into an offscreen surface through remap; its
// top-left pixel becomes the colour key unless flags bit 0 is set (flag 0x40
// asks for system memory). The reload copies them again into the surface
// they were first made into, after it was lost and restored.
plat::Surface* CreateBitmapSurface(const uint8_t* pixels, size_t size, int32_t width, int32_t height,
                                   const uint8_t* remap, uint32_t flags);
int ReloadBitmapSurface(plat::Surface* surface, const uint8_t* pixels, size_t size, int32_t width, int32_t height,
                        const uint8_t* remap, uint32_t flags);

// A 1-bit collision mask: height rows of (width + 31) / 32 x 4 bytes, most
// significant bit first, and the bounding box of its non-zero bytes.
struct ObjectMask {
  uint16_t width;
  uint16_t height;
  uint8_t* bits;  // tracked heap block, null when the image has no mask
  uint32_t bitsSize;
  int32_t left, top, right, bottom;
};
// Fills `mask` (overwriting it; the caller frees bits with TrackedFree).
int LoadDataFileMask(ObjectMask* mask, int category, int subtype, int variant);

// ---------------------------------------------------------------------------

// Closes and forgets the data files and the base and fallback paths (program
// end).
void FileioReset();
