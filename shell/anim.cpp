/*
 * Loads animation sets from files and plays them on display elements. AnimLoadBytes parses
 * palette, frames and commands in that order, appends the frames to one table shared by all sets,
 * and gives the Anim commands whose sequences hold indices into that table. AnimSetCommand puts a
 * command's sequence on an element, AnimStep moves it on by the game clock, and DisplayElementDraw
 * draws the image they chose. AnimFree releases a set's commands but not its frames; these last
 * until FreeAnimFrames empties the whole table, after which neither loaded sets nor sprite
 * pointers taken from it may be used.
 */
#include "shell/anim.h"

#include "shell/maths.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/files.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"

namespace {

// The frame table grows by blocks of this many records; a block never
// moves, so elements may keep pointers to frame sprites.
constexpr int kFrameBlock = 100;
// Frame numbers are kept in 16-bit fields.
constexpr int kMaxFrames = 32767;
// An element counts its frames in a byte.
constexpr int kMaxFramesPerDir = 255;
// Command numbers from 1000 up are a countdown in AnimStep, so ids from a file must stay below
// that.
constexpr int kMaxCommandId = 999;
constexpr size_t kMaxAniBytes = 64u << 20;

// Growing replaces only this array of block pointers; the blocks themselves stay where they are.
Sprite** gFrameBlocks = nullptr;
int gFrameBlockCount = 0;
int gFrameCount = 0;

uint32_t gSerial = 0;
// Command numbers already reported as missing. The set's name is not part of the key, so a number
// is reported once until AnimReset.
std::set<int> gMissingReported;
char gLoadError[160] = "";

void SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(gLoadError, sizeof gLoadError, format, args);
  va_end(args);
  DebugPrint("AnimLoad: %s\n", gLoadError);
}

// Index 250 is record 50 of block 2. There is no range check here; AnimFrameSprite is the checked
// way in.
Sprite* FrameAt(int index) { return &gFrameBlocks[index / kFrameBlock][index % kFrameBlock]; }

bool ReserveFrames(int count) {
  // Rounds up to whole blocks: 101 frames need (101 + 99) / 100 = 2.
  const int blocks = (count + kFrameBlock - 1) / kFrameBlock;
  if (blocks <= gFrameBlockCount) return true;
  auto* table = static_cast<Sprite**>(TrackedAlloc(sizeof(Sprite*) * static_cast<size_t>(blocks)));
  if (!table) return false;
  if (gFrameBlockCount) std::memcpy(table, gFrameBlocks, sizeof(Sprite*) * static_cast<size_t>(gFrameBlockCount));
  TrackedFree(gFrameBlocks);
  gFrameBlocks = table;
  // The count rises with each block made, so after a failed allocation it still covers exactly the
  // blocks that exist, and they can be used or freed later.
  while (gFrameBlockCount < blocks) {
    auto* block = static_cast<Sprite*>(TrackedCalloc(kFrameBlock, sizeof(Sprite)));
    if (!block) return false;
    gFrameBlocks[gFrameBlockCount++] = block;
  }
  return true;
}

// Reads little-endian numbers from a byte buffer. The read methods do not check the end: call Has
// first for the bytes about to be read. Has takes 64 bits so that a count times a record size does
// not wrap.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;

  size_t Left() const { return size - pos; }
  bool Has(uint64_t n) const { return n <= Left(); }
  uint16_t U16() {
    uint16_t v = static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
    pos += 2;
    return v;
  }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    // The low half needs a statement of its own, because the two reads would have no fixed order
    // within one expression.
    uint32_t v = U16();
    return v | static_cast<uint32_t>(U16()) << 16;
  }
};

uint8_t* CopyBlock(const uint8_t* from, size_t size) {
  auto* block = static_cast<uint8_t*>(TrackedAlloc(size));
  if (block) std::memcpy(block, from, size);
  return block;
}

void FreeFrameSprite(Sprite* s) {
  DropSpritePlan(s);
  TrackedFree(s->image);
  TrackedFree(s->shadow);
  // Clearing the record leaves no pointer to the freed blocks behind.
  std::memset(s, 0, sizeof *s);
}

// Image data begins with its own width and height, 16 bits each with the low byte first; both must
// agree with the frame record.
bool SizeMatches(const uint8_t* image, int width, int height) {
  return (image[0] | image[1] << 8) == width && (image[2] | image[3] << 8) == height;
}

// Reads one frame record into s (image and shadow copied); false with the
// error set.
bool ReadFrame(Reader& r, int index, const uint8_t* remap, uint32_t loadFlags, Sprite* s) {
  // The fixed part is six 16-bit fields: width, height, hot spot and attach point.
  if (!r.Has(12)) {
    SetError("frame %d is cut short", index);
    return false;
  }
  int width = r.U16();
  int height = r.U16();
  s->hotX = r.S16();
  s->hotY = r.S16();
  int16_t ax = r.S16();
  int16_t ay = r.S16();
  // 0x7FFF in the first attach field means that a counted list of points follows; the second field
  // is then ignored.
  if (ax == 0x7FFF) {
    if (!r.Has(2)) {
      SetError("frame %d is cut short", index);
      return false;
    }
    int16_t count = r.S16();
    if (count < 0 || !r.Has(uint64_t(count) * 4)) {
      SetError("frame %d has a bad attach point count %d", index, count);
      return false;
    }
    // Every point is read even when it is not kept, so that the reader ends at the image size. A
    // list of 20 moves on 80 bytes and stores 16 points.
    for (int i = 0; i < count; ++i) {
      int16_t x = r.S16(), y = r.S16();
      if (i < 16) s->attachPoints[i][0] = x, s->attachPoints[i][1] = y;
    }
    s->attachCount = static_cast<int16_t>(std::min<int>(count, 16));
    s->attachX = count > 0 ? s->attachPoints[0][0] : 0;
    s->attachY = count > 0 ? s->attachPoints[0][1] : 0;
  } else {
    s->attachX = ax;
    s->attachY = ay;
    s->attachPoints[0][0] = ax;
    s->attachPoints[0][1] = ay;
    // A single point at 0,0 counts as no attach point.
    s->attachCount = (ax != 0 || ay != 0) ? 1 : 0;
  }
  // The image comes first, then the shadow, each behind a 32-bit byte count. A count of 0 leaves
  // that pointer null, as the caller cleared the record.
  for (int part = 0; part < 2; ++part) {
    const bool shadow = part == 1;
    if (!r.Has(4)) {
      SetError("frame %d is cut short", index);
      return false;
    }
    uint32_t size = r.U32();
    if (!r.Has(size)) {
      SetError("frame %d: %s of %u bytes runs past the end of the file", index, shadow ? "shadow" : "image", size);
      return false;
    }
    const uint8_t* bytes = r.data + r.pos;
    r.pos += size;
    if (size == 0) continue;
    RleLayout layout = shadow ? RleLayout::MaskRuns : RleLayout::PixelRuns16;
    // The run-length check comes before the header is compared and before RemapRleImage works on
    // the data.
    if (!RleImageValid(bytes, size, layout)) {
      SetError("frame %d: bad run-length %s", index, shadow ? "shadow" : "image");
      return false;
    }
    if (!SizeMatches(bytes, width, height)) {
      SetError("frame %d: %s header is not %d x %d", index, shadow ? "shadow" : "image", width, height);
      return false;
    }
    uint8_t* copy = CopyBlock(bytes, size);
    if (!copy) {
      SetError("frame %d: out of memory", index);
      return false;
    }
    // The copy goes into s at once, so the caller can free it if a later part of the frame fails.
    if (shadow) {
      s->shadow = copy;
    } else {
      // Colours are changed in the copy, not in the file's bytes. The shadow is stored as mask
      // runs and keeps its bytes.
      RemapRleImage(copy, 0, 0, remap);
      s->image = copy;
    }
  }
  s->key = 0xFFFFFFFFu;
  s->refCount = 0;
  s->size = Rect{0, 0, width, height};
  s->flags = loadFlags;
  s->format = (loadFlags & 0x10) ? kSpriteRleArmy : kSpriteRleSmall;
  return true;
}

// A command as read from the file. When own is false, sequence is borrowed from another command
// and must not be freed through this one.
struct ParsedCommand {
  int id;
  int next;
  bool own;
  AnimSequence* sequence;
};

void FreeSequence(AnimSequence* s) {
  if (!s) return;
  TrackedFree(s->frames);
  TrackedFree(s);
}

// Reads one command; a kind-1 command gets its sequence (frame numbers
// turned into frame table indices).
bool ReadCommand(Reader& r, int index, int frameCount, int firstFrame, ParsedCommand* c) {
  if (!r.Has(6)) {
    SetError("command %d is cut short", index);
    return false;
  }
  c->id = r.U16();
  c->next = r.U16();
  int kind = r.U16();
  if (c->id < 1 || c->id > kMaxCommandId) {
    SetError("command %d has id %d outside 1..%d", index, c->id, kMaxCommandId);
    return false;
  }
  if (c->next > kMaxCommandId) {
    SetError("command %d has next command %d outside 0..%d", c->id, c->next, kMaxCommandId);
    return false;
  }
  // In a file 0 means that nothing follows. It becomes -2, on which AnimStep holds the last frame;
  // a 0 passed on to AnimSetCommand would hide the element.
  if (c->next == 0) c->next = -2;
  c->own = kind == 1;
  // Set before any return that can follow, so the clean-up never meets an unset pointer.
  c->sequence = nullptr;
  if (!c->own) return true;
  if (!r.Has(8)) {
    SetError("command %d is cut short", c->id);
    return false;
  }
  int framesPerDir = r.U16();
  int dirCount = r.U16();
  int duration = r.U16();
  int eventFrame = r.U16();
  if (framesPerDir == 0 || dirCount == 0) {
    SetError("command %d has %d frames in %d directions", c->id, framesPerDir, dirCount);
    return false;
  }
  // The direction count is stored in a signed 16-bit field, hence its limit of 32767.
  if (framesPerDir > kMaxFramesPerDir || dirCount > 32767) {
    SetError("command %d has %d frames in %d directions, more than an element can step through", c->id,
             framesPerDir, dirCount);
    return false;
  }
  uint64_t entries = uint64_t(framesPerDir) * uint64_t(dirCount);
  // Each entry takes 4 bytes: a 16-bit time and a 16-bit frame number.
  if (!r.Has(entries * 4)) {
    SetError("command %d: %d x %d frames run past the end of the file", c->id, framesPerDir, dirCount);
    return false;
  }
  auto* s = static_cast<AnimSequence*>(TrackedCalloc(1, sizeof(AnimSequence)));
  auto* frames = static_cast<int16_t(*)[2]>(TrackedAlloc(entries * sizeof(int16_t[2])));
  if (!s || !frames) {
    TrackedFree(s);
    TrackedFree(frames);
    SetError("command %d: out of memory", c->id);
    return false;
  }
  s->framesPerDir = static_cast<int16_t>(framesPerDir);
  s->dirCount = static_cast<int16_t>(dirCount);
  s->duration = static_cast<int16_t>(duration);
  s->eventFrame = static_cast<int16_t>(eventFrame);
  s->dirBits = Log2OfPower(dirCount);
  s->frames = frames;
  // Handed over before the entries are checked, so that a bad frame number below leaves the
  // sequence for the caller to free.
  c->sequence = s;
  for (uint64_t i = 0; i < entries; ++i) {
    int16_t time = r.S16();
    int frame = r.U16();
    if (frame >= frameCount) {
      SetError("command %d uses frame %d of a file with %d frames", c->id, frame, frameCount);
      return false;
    }
    frames[i][0] = time;
    // Turns a number within the file into a table index: frame 5 becomes 305 when 300 frames were
    // held before. The sum fits 16 bits because AnimLoadBytes has checked it against kMaxFrames.
    frames[i][1] = static_cast<int16_t>(firstFrame + frame);
  }
  return true;
}

// Finds a command by id; if an id occurs twice the first one wins. Null when the set is null or
// has no such command.
const AnimCommand* FindCommand(const Anim* anim, int id) {
  if (!anim) return nullptr;
  for (int i = 0; i < anim->commandCount; ++i)
    if (anim->commands[i].id == id) return &anim->commands[i];
  return nullptr;
}

// Half a direction step and the shift from a facing to a direction index.
int HalfStep(int bits) { return bits <= 7 ? 1 << (7 - bits) : 0; }
int DirShift(int bits) { return bits <= 8 ? 8 - bits : 0; }

// Rounds a facing (256 to the circle) to the nearest direction. With dirBits 3 the half step is 16
// and the shift 5: facing 20 gives 36 >> 5 = 1, and 250 wraps to 10 and gives 0. A result beyond
// the stored directions falls back to 0.
int DirectionFor(const AnimSequence* s, int facing) {
  if (!s) return 0;
  int bits = s->dirBits;
  int dir = ((HalfStep(bits) + facing) & 255) >> DirShift(bits);
  return dir < s->dirCount ? dir : 0;
}

// Frames lie direction after direction: with 4 frames each, frame 1 of direction 2 is entry 9. A
// frame index past the end takes the last frame, but the direction must already be in range.
Sprite* FrameSpriteOf(const AnimSequence* s, int direction, int frameIndex) {
  if (!s || s->framesPerDir <= 0) return nullptr;
  if (frameIndex >= s->framesPerDir) frameIndex = s->framesPerDir - 1;
  return AnimFrameSprite(s->frames[s->framesPerDir * direction + frameIndex][1]);
}

// The sum wraps around the circle: 200 + 192 gives 136.
int FacingWithOffset(const DisplayElement* e) { return (e->facing + e->dirOffset) & 255; }

}  // namespace

// ---------------------------------------------------------------------------
// Loading

int AnimLoad(const char* fileName, Anim* anim, const Anim* sharedAnim, int firstRemapIndex, uint32_t loadFlags) {
  // A set that already has commands is refused, since loading over it would lose them; call
  // AnimFree first.
  if (!anim || anim->commandCount > 0 || !fileName || !*fileName) return 0;
  if (!ChangeToDataDir("data\\ani")) {
    SetError("no folder data\\ani");
    return 0;
  }
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(fileName, &bytes, kMaxAniBytes)) {
    SetError("cannot read %s", fileName);
    return 0;
  }
  return AnimLoadBytes(bytes.data(), bytes.size(), fileName, anim, sharedAnim, firstRemapIndex, loadFlags);
}

// Returns 1 on success and 0 on failure. Frames and commands are gathered in local lists and
// handed over only after the last step that can fail, so a failed load adds no frames and leaves
// anim unchanged.
int AnimLoadBytes(const uint8_t* data, size_t size, const char* name, Anim* anim, const Anim* sharedAnim,
                  int firstRemapIndex, uint32_t loadFlags) {
  gLoadError[0] = '\0';
  if (!anim || anim->commandCount > 0 || (!data && size)) return 0;
  Reader r{data, size, 0};
  // The palette is 256 colours of 4 bytes; the 4 bytes after it are the frame count.
  if (!r.Has(1024 + 4)) {
    SetError("the palette is cut short");
    return 0;
  }
  // The file's colours go to the nearest current colours from
  // firstRemapIndex up; lower indices (the army slots) stay.
  firstRemapIndex = std::clamp(firstRemapIndex, 0, 256);
  std::array<uint8_t, 256> remap;
  // Starts with each index mapped to itself, which is also the result when there is no current
  // palette.
  for (int i = 0; i < 256; ++i) remap[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  if (CurrentPalette && firstRemapIndex < 256) {
    for (int i = firstRemapIndex; i < 256; ++i) {
      const uint8_t* c = data + 4 * i;
      remap[static_cast<size_t>(i)] = NearestPaletteIndex(CurrentPalette, c[0], c[1], c[2], firstRemapIndex);
    }
  }
  r.pos = 1024;
  int32_t frameCount = static_cast<int32_t>(r.U32());
  if (frameCount < 0) frameCount = 0;
  // Every frame record has at least 20 bytes.
  if (!r.Has(uint64_t(frameCount) * 20)) {
    SetError("%d frames cannot fit in the file", frameCount);
    return 0;
  }
  // The table index the first frame of this file will get. ReadCommand needs it before the frames
  // are in the table, so nothing may be appended until the commands are read.
  const int firstFrame = gFrameCount;
  if (frameCount > kMaxFrames - firstFrame) {
    SetError("%d frames would overflow the frame table (%d held)", frameCount, firstFrame);
    return 0;
  }

  std::vector<Sprite> frames(static_cast<size_t>(frameCount));
  std::vector<ParsedCommand> commands;
  // Frees what has been gathered so far, including a half-read frame or command. Borrowed
  // sequences belong to someone else and are left alone.
  auto fail = [&]() {
    for (Sprite& s : frames) FreeFrameSprite(&s);
    for (ParsedCommand& c : commands)
      if (c.own) FreeSequence(c.sequence);
    return 0;
  };
  for (int32_t i = 0; i < frameCount; ++i) {
    std::memset(&frames[i], 0, sizeof(Sprite));
    if (!ReadFrame(r, i, remap.data(), loadFlags, &frames[i])) return fail();
  }
  if (!r.Has(4)) {
    SetError("the command count is missing");
    return fail();
  }
  int32_t commandCount = static_cast<int32_t>(r.U32());
  if (commandCount < 0) commandCount = 0;
  // 6 bytes is the shortest command, one without a sequence of its own.
  if (!r.Has(uint64_t(commandCount) * 6)) {
    SetError("%d commands cannot fit in the file", commandCount);
    return fail();
  }
  commands.reserve(static_cast<size_t>(commandCount));
  for (int32_t i = 0; i < commandCount; ++i) {
    // Added to the list before it is read, so that fail also reaches the sequence of a command
    // that breaks off halfway.
    commands.push_back(ParsedCommand{});
    if (!ReadCommand(r, i, frameCount, firstFrame, &commands.back())) return fail();
  }
  // Borrowed commands take the same command of the shared set, else its
  // first; what is still without a sequence takes this set's first.
  for (ParsedCommand& c : commands) {
    if (c.own || !sharedAnim || sharedAnim->commandCount <= 0) continue;
    const AnimCommand* same = FindCommand(sharedAnim, c.id);
    // Only the pointer is taken, so the shared set must outlive the use of this one.
    c.sequence = same ? same->sequence : sharedAnim->commands[0].sequence;
  }
  if (!commands.empty()) {
    // The first command is the fallback for the others, here and in AnimSetCommand, so it must
    // have a sequence itself.
    if (!commands[0].sequence) {
      SetError("command %d borrows its frames and there is no set to borrow from", commands[0].id);
      return fail();
    }
    for (ParsedCommand& c : commands)
      if (!c.sequence) c.sequence = commands[0].sequence;
  }

  AnimCommand* table = nullptr;
  // A file without commands still loads, though AnimIsLoaded then answers 0.
  if (!commands.empty()) {
    table = static_cast<AnimCommand*>(TrackedCalloc(commands.size(), sizeof(AnimCommand)));
    if (!table) {
      SetError("out of memory");
      return fail();
    }
  }
  // The last step that can fail. From here on the frames belong to the table and the sequences to
  // anim, so fail must not be called any more.
  if (!ReserveFrames(firstFrame + frameCount)) {
    TrackedFree(table);
    SetError("out of memory");
    return fail();
  }
  // Copies the record only; the image and shadow blocks pass to the table with their pointers.
  for (int32_t i = 0; i < frameCount; ++i) *FrameAt(firstFrame + i) = frames[i];
  gFrameCount += frameCount;
  for (size_t i = 0; i < commands.size(); ++i)
    table[i] = AnimCommand{commands[i].id, commands[i].next, commands[i].sequence, commands[i].own ? 0 : 1};
  anim->commands = table;
  anim->commandCount = static_cast<int32_t>(commands.size());
  std::snprintf(anim->name, sizeof anim->name, "%s", name ? name : "");
  return 1;
}

const char* AnimLoadError() { return gLoadError; }

void AnimFree(Anim* anim) {
  if (!anim) return;
  // Borrowed sequences are skipped, as the set or command that owns them frees them. The frames of
  // this set keep their places in the table.
  for (int i = 0; i < anim->commandCount; ++i)
    if (!anim->commands[i].shared) FreeSequence(anim->commands[i].sequence);
  TrackedFree(anim->commands);
  anim->commands = nullptr;
  anim->commandCount = 0;
}

int AnimIsLoaded(const Anim* anim) { return anim && anim->commandCount > 0 ? 1 : 0; }

void FreeAnimFrames() {
  // Sprites go first, since FrameAt still needs the blocks, and the blocks go before the array
  // that lists them.
  for (int i = 0; i < gFrameCount; ++i) FreeFrameSprite(FrameAt(i));
  for (int b = 0; b < gFrameBlockCount; ++b) TrackedFree(gFrameBlocks[b]);
  TrackedFree(gFrameBlocks);
  gFrameBlocks = nullptr;
  gFrameBlockCount = 0;
  gFrameCount = 0;
}

void ResetAnimFrames() { FreeAnimFrames(); }

int AnimFrameCount() { return gFrameCount; }

Sprite* AnimFrameSprite(int index) { return index >= 0 && index < gFrameCount ? FrameAt(index) : nullptr; }

// Some commands show their pictures turned against the element's facing: 64 is a quarter of the
// circle, 128 a half and 192 three quarters. AnimSetCommand stores the value and FacingWithOffset
// adds it.
uint8_t AnimDirOffset(int command) {
  switch (command) {
    case 19:
    case 49:
    case 53: return 192;
    case 50:
    case 51:
    case 52: return 64;
    case 63:
    case 64: return 128;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Display elements

void DisplayElementInit(DisplayElement* element, Sprite* image, int x, int y) {
  if (!element) return;
  // This clears the flags and the command too, so a new element is hidden and has no animation
  // until it is given one.
  std::memset(element, 0, sizeof *element);
  element->image = image;
  element->position = PackPoint(x, y);
  element->shadeTable = ShadeTable;
  element->serial = ++gSerial;
}

void DisplayElementShow(DisplayElement* element) { element->flags |= kDispShown; }
void DisplayElementHide(DisplayElement* element) { element->flags &= ~kDispShown; }
int DisplayElementIsShown(const DisplayElement* element) {
  return element && (element->flags & kDispShown) ? 1 : 0;
}
int DisplayElementTestFlag800(const DisplayElement* element) {
  return element && (element->flags & kDispNoGrid) ? 1 : 0;
}

namespace {

// Moves r so that the top left corner of to becomes 0,0: a left edge of 30 against 20 becomes 10.
Rect Relative(const Rect& r, const Rect& to) {
  return Rect{r.left - to.left, r.top - to.top, r.right - to.left, r.bottom - to.top};
}

}  // namespace

// Calls preDraw, draws the image, then calls postDraw. The hooks get the visible part of the
// element's rect, relative to its corner; the image is clipped by its own imageRect, so the hooks
// run even when no image is visible.
void DisplayElementDraw(DisplayElement* element, const Rect& clipRect) {
  if (!DisplayElementIsShown(element)) return;
  Rect visible;
  if (!IntersectRect(element->rect, clipRect, &visible)) return;
  Rect part = Relative(visible, element->rect);
  if (element->preDraw) element->preDraw(element, part);
  Sprite* sprite = element->image;
  Rect shown;
  if (sprite && IntersectRect(element->imageRect, clipRect, &shown)) {
    Rect source = Relative(shown, element->imageRect);
    // Several elements may show the same frame sprite, so each puts in its own tables just before
    // the blit.
    sprite->remap = element->remap;
    sprite->shadeTable = element->shadeTable;
    // A surface image drawn before this one ended the lock that run-length
    // images draw through.
    if (sprite->format != kSpriteSurface && !SurfaceLocked) LockSurface(DrawSurface);
    BlitSprite(sprite, shown.left - MapState.ScreenRect.left, shown.top - MapState.ScreenRect.top, source, 0);
  }
  if (element->postDraw) element->postDraw(element, part);
}

// ---------------------------------------------------------------------------
// Commands and steps

void AnimSetCommand(DisplayElement* element, int command, int force, int speed) {
  if (!element) return;
  // Asking again for the running command changes nothing unless force is set, so callers can
  // repeat a command without restarting it.
  if (!force && command == element->command) return;
  // -2 is only noted as the command; image and sequence stay as they are.
  if (command == -2) {
    element->command = -2;
    return;
  }
  // -1 stands for the current command and starts it again even without force, since the test for a
  // repeat is already behind.
  if (command == -1) {
    command = element->command;
    if (command == -2 || command == -1) return;
  }
  if (command == 0) {
    element->command = 0;
    DisplayElementHide(element);
    return;
  }
  // A waiting set takes over only here, so the special commands above leave it waiting and the
  // change falls together with a real command.
  if (element->pendingAnim) {
    element->anim = element->pendingAnim;
    element->pendingAnim = nullptr;
  }
  const Anim* anim = element->anim;
  if (!anim || anim->commandCount <= 0) return;
  const AnimCommand* c = FindCommand(anim, command);
  // The first command's sequence stands in for a missing one, but the element keeps the number
  // asked for, so a repeat of the same request still counts as no change.
  if (!c) {
    c = &anim->commands[0];
    if (gMissingReported.insert(command).second)
      DebugPrint("missing anim command %d of %s, using %d\n", command, anim->name, c->id);
  }
  element->frameIndex = 0;
  element->command = static_cast<int16_t>(command);
  element->sequence = c->sequence;
  // Must be set before the first image is chosen, because FacingWithOffset reads it.
  element->dirOffset = AnimDirOffset(command);
  element->nextCommand = static_cast<int16_t>(c->next);
  Sprite* first = FrameSpriteOf(c->sequence, DirectionFor(c->sequence, FacingWithOffset(element)), 0);
  DispSetImage(element, first, &MapDisplayGrid);
  element->commandDuration = c->sequence ? static_cast<int16_t>(speed * c->sequence->duration / 100) : 0;
}

void AnimStep(DisplayElement* element, int speed) {
  if (!DisplayElementIsShown(element)) return;
  // Above 1000 the command counts steps, not time: 1003 waits for three calls, and the fourth
  // starts nextCommand.
  if (element->command > 1000) {
    --element->command;
    return;
  }
  if (element->command == 1000) {
    AnimSetCommand(element, element->nextCommand, 0, speed);
    return;
  }
  const AnimSequence* s = element->sequence;
  if (!s || s->framesPerDir <= 0) return;
  const int last = s->framesPerDir - 1;
  // Keeps the entry looked up below within the frames of one direction.
  if (element->frameIndex > last) element->frameIndex = static_cast<uint8_t>(last);
  // Worked out anew at each step, so an element that turns shows its new side without losing its
  // place in the sequence.
  const int direction = DirectionFor(s, FacingWithOffset(element));
  const int16_t* entry = s->frames[s->framesPerDir * direction + element->frameIndex];
  Sprite* sprite = AnimFrameSprite(entry[1]);
  if (sprite && sprite != element->image) DispSetImage(element, sprite, &MapDisplayGrid);
  // A speed of 0 (or less) holds the frame.
  if (speed <= 0) return;
  int64_t t = entry[0];
  // Speed is a percentage: a time of 200 at speed 50 becomes 400. Times of 0 and 100 are not
  // scaled.
  if (t != 0 && t != 100) t = t * 100 / speed;
  bool skip = false;
  // Below 15 frames per second these items show every second frame for twice the time, which keeps
  // the pace: a time of 40 becomes 80 and frame 3 is followed by 5.
  if (FramesPerSecond < 15 && t > 1 && element->owner) {
    uint32_t type = element->owner->Type;
    if (type == kItemTypeWeapon || type == kItemTypeProjectile || type == kItemTypeExplosion) {
      t *= 2;
      skip = true;
    }
  }
  const uint32_t now = GameInfo.GameClockMs;
  // Added in 64 bits, so the end of the wait does not wrap when the 32-bit clock is near its top.
  if (int64_t{now} < int64_t{element->frameStart} + t) return;
  int index = element->frameIndex;
  // Goes on by one when two would pass the end, so the last frame is still shown.
  index += (skip && index + 2 <= last) ? 2 : 1;
  if (index <= last) {
    element->frameIndex = static_cast<uint8_t>(index);
    // The next wait starts from now and not from when this one was due, so a late step does not
    // race through frames to catch up.
    element->frameStart = now;
    return;
  }
  // Nothing follows: the last frame stays, and frameStart is left alone so that AnimIsFinished can
  // see its time run out.
  if (element->nextCommand == -2) {
    element->frameIndex = static_cast<uint8_t>(last);
    return;
  }
  // Needed for commands that name themselves as next: AnimSetCommand returns early for those, and
  // this reset is what makes them loop.
  element->frameIndex = 0;
  element->frameStart = now;
  AnimSetCommand(element, element->nextCommand, 0, speed);
}

int AnimCommandDuration(const DisplayElement* element, int command, int speed) {
  if (!element) return 0;
  // The running command answers with the duration stored when it was set, whatever speed is passed
  // now.
  if (command == element->command) return element->commandDuration;
  if (command == 0 || !element->anim || element->anim->commandCount <= 0) return 0;
  const AnimCommand* c = FindCommand(element->anim, command);
  if (!c) c = &element->anim->commands[0];
  return c->sequence ? speed * c->sequence->duration / 100 : 0;
}

// Each frame counts as 8 pixels of movement: 10 frames with a duration of 800 give 8 * 10 * 1000 /
// 800 = 100. A single picture or a duration of 0 gives 0, which also avoids dividing by zero.
int32_t AnimSequenceMoveSpeed(const AnimSequence* sequence) {
  constexpr int64_t kStepPixels = 8;
  if (!sequence || sequence->framesPerDir <= 1 || sequence->duration <= 0) return 0;
  return static_cast<int32_t>(kStepPixels * sequence->framesPerDir * 1000 / sequence->duration);
}

int32_t AnimMoveSpeed(const DisplayElement* element) {
  // Special commands and the countdown from 1000 up do not move the element.
  if (!element || !element->anim || element->command <= 0 || element->command >= 1000) return 0;
  return AnimSequenceMoveSpeed(element->sequence);
}

int32_t AnimCommandMoveSpeed(const DisplayElement* element, int command) {
  if (!element || !element->anim || element->anim->commandCount <= 0) return 0;
  const AnimCommand* c = FindCommand(element->anim, command);
  if (!c) c = &element->anim->commands[0];
  return AnimSequenceMoveSpeed(c->sequence);
}

int AnimIsFinished(const DisplayElement* element) {
  if (!DisplayElementIsShown(element) || !element->sequence) return 0;
  const AnimSequence* s = element->sequence;
  // Reaching the last frame is not enough; its time must have passed as well.
  if (s->framesPerDir <= 0 || element->frameIndex < s->framesPerDir - 1) return 0;
  int index = std::min<int>(element->frameIndex, s->framesPerDir - 1);
  return int64_t{GameInfo.GameClockMs} >= int64_t{element->frameStart} + s->frames[index][0] ? 1 : 0;
}

void AnimShowLastFrame(DisplayElement* element) {
  if (!DisplayElementIsShown(element) || !element->sequence) return;
  const AnimSequence* s = element->sequence;
  // Changes the picture only. frameIndex stays, so the next AnimStep shows the frame it stands for
  // again.
  Sprite* sprite = FrameSpriteOf(s, DirectionFor(s, FacingWithOffset(element)), s->framesPerDir - 1);
  if (sprite) DispSetImage(element, sprite, &MapDisplayGrid);
}

// Stays true from the event frame to the end of the sequence, so a caller that wants to act once
// must remember that it did.
int AnimPastEventFrame(const DisplayElement* element) {
  return element && element->sequence && element->frameIndex >= element->sequence->eventFrame ? 1 : 0;
}

int AnimHasCommand(const DisplayElement* element, int command) {
  if (!element) return 0;
  // The running command and the special ones from 0 down count as present without a look at the
  // set.
  if (command == element->command || command <= 0) return 1;
  return FindCommand(element->anim, command) ? 1 : 0;
}

Sprite* AnimFrameSpriteFor(const DisplayElement* element, int facing) {
  if (!element || !element->sequence) return nullptr;
  const AnimSequence* s = element->sequence;
  return FrameSpriteOf(s, DirectionFor(s, (facing + element->dirOffset) & 255), element->frameIndex);
}

int DirIndexFromBits(int facing, int bits) {
  if (bits < 0) bits = 0;
  // Unlike DirectionFor, this does not check the result against a sequence's direction count.
  return ((HalfStep(bits) + facing) & 255) >> DirShift(bits);
}

int AnimDirIndexOf(const DisplayElement* element, int facing) {
  int bits = element && element->sequence ? element->sequence->dirBits : 0;
  return DirIndexFromBits(facing, bits);
}

int AnimDirIndex(const DisplayElement* element) {
  if (!element) return 0;
  return AnimDirIndexOf(element, FacingWithOffset(element));
}

int AnimDirIndexForFacing(const DisplayElement* element, int turn) {
  if (!element) return 0;
  // The mask wraps turns to either side: an offset facing of 10 turned by -20 gives 246.
  return AnimDirIndexOf(element, (FacingWithOffset(element) + turn) & 255);
}

int AnimSnapDirection(const DisplayElement* element, int facing) {
  if (!element || !element->sequence) return facing & 255;
  int bits = element->sequence->dirBits;
  // One picture for every facing (or a count that is no power of two) has
  // no direction step: snapping would turn every heading north.
  if (bits == 0) return facing & 255;
  // Rounds to the nearest direction and back to a facing: with 3 bits, 100 becomes 116 >> 5 = 3
  // and then 96, while 250 wraps round to 0.
  return ((((facing + HalfStep(bits)) & 255) >> DirShift(bits)) << DirShift(bits)) & 255;
}

// Loaded sets and frames are untouched. Serial numbers start again at 1, so elements set up
// earlier may share a number with new ones.
void AnimReset() {
  gMissingReported.clear();
  gSerial = 0;
  gLoadError[0] = '\0';
}
