/*
 * Turns animation sets into file bytes and builds sample sets to feed that writer. WriteAni emits
 * palette, frames and commands in one pass, with no check that they agree. The builders work
 * upward from pixel arrays: these become run-coded frames, and commands then refer to the frames
 * by their index in the set. The order in which frames are pushed therefore fixes the numbers the
 * commands must use.
 */
#include "testkit/ani.h"

#include "testkit/bytes.h"
#include "testkit/display_fixtures.h"

namespace testkit {

std::vector<uint8_t> WriteAni(const AniFile& file) {
  Bytes b;
  for (uint32_t c : file.colours) b.U32(c);
  // The override is 64 bits wide so that any 32-bit count can be written, even 4294967295, while a
  // negative value still means the real size.
  b.U32(static_cast<uint32_t>(file.frameCountField >= 0 ? file.frameCountField : int64_t(file.frames.size())));
  for (const AniFrame& f : file.frames) {
    b.U16(static_cast<uint32_t>(f.width));
    b.U16(static_cast<uint32_t>(f.height));
    b.I16(f.hotX);
    b.I16(f.hotY);
    if (f.attachList) {
      // The marker stands where the attach x would be and a 0 where the y would be, so the record
      // keeps its layout up to here; the count and the points come after.
      b.I16(0x7FFF);
      b.I16(0);
      b.I16(f.pointCountField >= 0 ? f.pointCountField : static_cast<int>(f.attachPoints.size()));
      for (auto [x, y] : f.attachPoints) {
        b.I16(x);
        b.I16(y);
      }
    } else {
      b.I16(f.attachX);
      b.I16(f.attachY);
    }
    b.U32(static_cast<uint32_t>(f.image.size()));
    b.Raw(f.image.data(), f.image.size());
    b.U32(static_cast<uint32_t>(f.shadow.size()));
    b.Raw(f.shadow.data(), f.shadow.size());
  }
  b.U32(static_cast<uint32_t>(file.commandCountField >= 0 ? file.commandCountField
                                                          : int64_t(file.commands.size())));
  for (const AniCommand& c : file.commands) {
    b.U16(static_cast<uint32_t>(c.id));
    b.U16(static_cast<uint32_t>(c.next));
    b.U16(static_cast<uint32_t>(c.kind));
    // A command that borrows its frames ends after these three 16-bit fields, so its record is 6
    // bytes long and its other members are not written.
    if (c.kind != 1) continue;
    b.U16(static_cast<uint32_t>(c.framesPerDir));
    b.U16(static_cast<uint32_t>(c.dirCount));
    b.U16(static_cast<uint32_t>(c.duration));
    b.U16(static_cast<uint32_t>(c.eventFrame));
    for (auto [time, frame] : c.frames) {
      b.U16(static_cast<uint32_t>(time));
      b.U16(static_cast<uint32_t>(frame));
    }
  }
  return b.data;
}

AniFrame AniFrameFromPixels(int width, int height, const std::vector<uint8_t>& pixels, int hotX, int hotY,
                            bool withShadow) {
  AniFrame f;
  f.width = width;
  f.height = height;
  f.hotX = hotX;
  f.hotY = hotY;
  f.image = PixelRunImage(width, height, pixels, 0, false);
  if (withShadow) f.shadow = MaskRunImage(width, height, pixels);
  return f;
}

AniFile AniShadowOf(const AniFile& body) {
  AniFile out = body;
  for (AniFrame& f : out.frames) {
    // The coverage of the pixel runs (16-bit row offsets) of the picture.
    std::vector<uint8_t> covered(static_cast<size_t>(f.width) * f.height, 0);
    // The picture is read back as 4 leading bytes, one 16-bit little-endian offset per row counted
    // from the picture's start, then the rows' runs. A picture too short to hold the row table,
    // such as an empty one, leaves the coverage blank.
    const std::vector<uint8_t>& img = f.image;
    for (int y = 0; y < f.height && img.size() >= 4 + 2 * static_cast<size_t>(f.height); ++y) {
      size_t at = img[4 + 2 * y] | (img[5 + 2 * y] << 8);
      // Each run is a skip byte, a count byte and that many pixels. From x = 0, skip 2 and count 3
      // mark columns 2 to 4, then x becomes 5 and the read position moves on by 5 bytes. A row
      // ends when x reaches the width, and marks past the right edge are dropped.
      for (int x = 0; x < f.width && at + 1 < img.size();) {
        x += img[at];
        const int count = img[at + 1];
        for (int i = 0; i < count && x + i < f.width; ++i) covered[static_cast<size_t>(y) * f.width + x + i] = 1;
        x += count;
        at += 2 + count;
      }
    }
    // img refers to this same vector, so it can be emptied only after all rows are decoded.
    f.image.clear();
    f.shadow = MaskRunImage(f.width, f.height, covered);
  }
  return out;
}

AniFrame AniBlock(int width, int height, uint8_t colour, bool withShadow) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, colour);
  return AniFrameFromPixels(width, height, pixels, width / 2, height - 1, withShadow);
}

AniCommand AniSequence(int id, int next, int framesPerDir, int dirCount, int time, int first, bool perDirection) {
  AniCommand c;
  c.id = id;
  c.next = next;
  c.framesPerDir = framesPerDir;
  c.dirCount = dirCount;
  // The duration covers one direction's run, not all of them: 3 frames of 120 ms give 360 whatever
  // dirCount is.
  c.duration = framesPerDir * time;
  // Entries go direction by direction. With 3 frames per direction, first 0 and perDirection set,
  // direction 2 gets frames 6, 7 and 8; without perDirection every direction gets 0, 1 and 2.
  for (int d = 0; d < dirCount; ++d)
    for (int i = 0; i < framesPerDir; ++i) c.frames.push_back({time, first + (perDirection ? d * framesPerDir : 0) + i});
  return c;
}

namespace {

// A figure of w x h seen from above, turned toward one of 8 directions: a
// body in army slot colours with a nose showing the heading.
std::vector<uint8_t> Figure(int w, int h, int direction, int phase, uint8_t firstColour) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h, 0);
  const int cx = w / 2, cy = h / 2;
  static const int kDx[8] = {0, -1, -1, -1, 0, 1, 1, 1};  // 0 north, 2 west, 4 south, 6 east
  static const int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int dx = x - cx, dy = y - cy;
      // The body is a disc of radius w / 3, which is 5 for a width of 16. Its diagonal bands use
      // colours 3 to 7 and shift by one with each phase, so the phases differ visibly.
      if (dx * dx + dy * dy <= (w / 3) * (w / 3)) p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(3 + (x + y + phase) % 5);
    }
  }
  // The nose is drawn after the disc so that it stays on top. At width 16 it runs from the centre
  // to 6 pixels out, one past the disc's edge when facing along an axis.
  for (int s = 0; s < w / 2 - 1; ++s) {
    const int x = cx + kDx[direction] * s, y = cy + kDy[direction] * s;
    if (x >= 0 && y >= 0 && x < w && y < h) p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(firstColour + phase);
  }
  return p;
}

}  // namespace

AniFile DemoAni(uint8_t firstColour) {
  AniFile a;
  for (int i = 0; i < 256; ++i) a.colours[i] = static_cast<uint32_t>(i) * 0x010101u;  // a grey ramp
  // 8 directions x 3 phases of a walking figure, attach lists on the first
  // phase (where a second image would sit), shadows on all.
  for (int d = 0; d < 8; ++d) {
    // Phases are the inner loop, so the picture for direction d and phase p is frame d * 3 + p.
    // The commands below rely on this order.
    for (int phase = 0; phase < 3; ++phase) {
      AniFrame f = AniFrameFromPixels(16, 16, Figure(16, 16, d, phase, firstColour), 8, 12, true);
      if (phase == 0) {
        f.attachList = true;
        f.attachPoints = {{2, -6}, {-3, 4}};
      } else {
        f.attachX = 1;
        f.attachY = -2;
      }
      a.frames.push_back(f);
    }
  }
  // A burst: 4 frames of a growing block, one direction.
  for (int i = 0; i < 4; ++i) a.frames.push_back(AniBlock(4 + 4 * i, 4 + 4 * i, static_cast<uint8_t>(firstColour + i)));
  // The 8 x 3 walking figures fill frames 0 to 23, so the burst starts at 24. This number must
  // change if figures are added or removed.
  const int burst = 24;
  AniCommand walk = AniSequence(1, 1, 3, 8, 120, 0, true);  // loops
  walk.eventFrame = 1;
  a.commands.push_back(walk);
  a.commands.push_back(AniSequence(2, 0, 4, 1, 60, burst, false));  // holds its last frame
  AniCommand stand = AniSequence(3, 3, 1, 8, 100, 0, false);
  // Standing shows the first phase of each direction, so direction 5 needs frame 15. AniSequence
  // can only step by framesPerDir, here 1, so the indices are set by hand.
  for (int d = 0; d < 8; ++d) stand.frames[static_cast<size_t>(d)].second = d * 3;
  a.commands.push_back(stand);
  AniCommand borrowed;
  borrowed.id = 4;
  borrowed.next = 1;
  borrowed.kind = 2;
  a.commands.push_back(borrowed);
  AniCommand turning = AniSequence(19, 1, 3, 8, 80, 0, true);  // direction offset 192
  a.commands.push_back(turning);
  return a;
}

}  // namespace testkit

namespace testkit {

AniFile VehicleAni(int length, int width, uint8_t rim) {
  AniFile a;
  for (int i = 0; i < 256; ++i) a.colours[i] = static_cast<uint32_t>(i) * 0x010101u;
  // 5 / 7 approximates 1 / sqrt(2), giving the side of the square that encloses the block turned
  // by 45 degrees: length 28 and width 14 give 30.
  const int diagonal = (length + width) * 5 / 7;
  for (int d = 0; d < 8; ++d) {
    // Facing 0 is north: the block stands upright; 64 (west) lies across.
    const int w = d % 4 == 0 ? width : d % 4 == 2 ? length : diagonal;
    // Directions 0 and 4 are width x length, 2 and 6 are length x width, and the odd ones use the
    // enclosing square.
    const int h = d % 4 == 0 ? length : d % 4 == 2 ? width : diagonal;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) pixels[static_cast<size_t>(y) * w + x] = rim;
    a.frames.push_back(AniFrameFromPixels(w, h, pixels, w / 2, h / 2, false));
  }
  // The commands all share the same 8 frames: with one frame per direction and perDirection set,
  // direction d shows frame d. Their next of 0 holds that picture.
  for (int command : {81, 80, 82, 83, 85, 4, 5, 530, 531, 534, 535, 541, 543})
    a.commands.push_back(AniSequence(command, 0, 1, 8, 100, 0, true));
  return a;
}

}  // namespace testkit
