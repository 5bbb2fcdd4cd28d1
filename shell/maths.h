#pragma once
// Shared maths: directions and their lookup tables, octagonal distances,
// packed points and rectangles, line clipping, tile lines, display depth and
// two small text helpers.
//
// Directions are bytes, 256 a turn: 0 north (smaller y), 64 west, 128 south,
// 192 east. Fine angles have 4096 steps a turn, measured from +x toward +y.
// A packed point holds a signed 16-bit x in its low half and a signed 16-bit
// y in its high half.
#include <cstdint>

struct Rect {
  int32_t left, top, right, bottom;
};

// Builds every table below; call once at start-up before anything else here.
void InitTrigTables();

// Directions and distances.
uint8_t ToDirection(int value);
float DirectionDX(int direction);
float DirectionDY(int direction);
// The map is drawn with its y squashed by this factor.
inline constexpr double kMapYSquash = 0.85;
// The vertical step of a map move, which is drawn squashed.
float DirectionDYScaled(int direction);
// Signed turn from a to b, -128..128.
int DirectionDelta(int a, int b);
int OctDistance(int dx, int dy);
int PointDistance(uint32_t p, uint32_t q);
uint8_t DirectionOfDelta(int dx, int dy);
uint8_t DirectionBetween(uint32_t p, uint32_t q);
void DistanceAndDirection(uint32_t p, uint32_t q, int& distance, uint8_t& direction);
double Sin4096(int angle);
double Cos4096(int angle);
int Atan2_4096(double x, double y);
// Fine angle 0..2048 whose cosine is nearest to the value.
int AngleOfCosine(double value);
// k for 2 to the k (k = 1..15), else 0.
uint8_t Log2OfPower(int value);
int Sign(int value);
int Clamp(int a, int low, int high);

// Points and rectangles.
inline int16_t PointX(uint32_t p) { return static_cast<int16_t>(p & 0xFFFF); }
inline int16_t PointY(uint32_t p) { return static_cast<int16_t>(p >> 16); }
uint32_t PackPoint(int x, int y);
int PointsEqual(uint32_t p, uint32_t q);
int PointsDiffer(uint32_t p, uint32_t q);
Rect& MakeRect(Rect& out, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Half-open: left <= x < right, top <= y < bottom.
int PointInRect(const Rect& rect, uint32_t p);
int XYInRect(int x, int y, const Rect& rect);
// Clips source placed at (x, y) to clip; result holds the visible part, its
// left and top being the amounts cut off. 0 when nothing is visible.
int ClipRectTo(const Rect& source, const Rect& clip, int x, int y, Rect& result);
// out is the common part of a and b (always written, possibly inverted). 0
// when it holds no pixel: rectangles that only touch do not intersect.
int IntersectRect(const Rect& a, const Rect& b, Rect* out);
// Clips the line p-q in place to rect, whose edges count as inside. 0 when
// the line misses it.
int ClipLineToRect(uint32_t& p, uint32_t& q, const Rect& rect);

// Tiles and depth.
// The longest tile line two packed points can give.
constexpr int kMaxTileLineTiles = 4096;
// Lists the tiles on the line from a's tile to b's tile (tiles off the map
// are 0). Stores at most capacity of them; count is the number stored. The
// last tile of the whole line is returned.
uint16_t TraceTileLine(uint32_t a, uint32_t b, uint16_t* list, int capacity, int& count);
// 1 when no tile on the line from a to b is blocked by the current test.
int TileLineClear(uint32_t a, uint32_t b);
int ElevToDepth(int elevation);
double DepthToElev(int depth);

// Text.
// "CC_SSS_VV..." (at least 10 characters) gives the three numbers; 0 with all
// three 0 otherwise.
int ParseIdName(const char* name, int& category, int& subtype, int& variant);
// '_' becomes a blank and each word starts upper case.
void CapitalizeWords(char* text);
