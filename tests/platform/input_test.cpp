/*
 * Feeds made-up SDL events and test hooks into the input layer and checks what its device-style
 * reads give back. Devices have to be opened and then acquired before they can be read, and losing
 * the focus undoes the acquiring, so the fixture brings up keyboard and mouse for each of its
 * tests and resets them afterwards. Keys come back as a 256-byte state array indexed by scan code,
 * the mouse as a queue of events that merges motion, and the joystick as one reading. The mapping
 * from window to picture is plain arithmetic and is tested without the fixture.
 */
#include "platform/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "platform/platform.h"
#include "platform/present.h"

namespace {

class PlatInputTest : public ::testing::Test {
 protected:
  // The order matters: the backend comes first, then opening, then acquiring. A failed ASSERT here
  // keeps the test body from running on devices that are not ready.
  void SetUp() override {
    plat::Init(plat::Backend::Test);
    ASSERT_EQ(plat::OpenInputDevices(), plat::InputOpenResult::Ok);
    ASSERT_TRUE(plat::AcquireKeyboard());
    ASSERT_TRUE(plat::AcquireMouse());
  }
  void TearDown() override { plat::InputDevicesReset(); }

  // The event starts zeroed and gets only a type and a scan code, so a test built on it cannot
  // depend on other key fields such as the symbol.
  static SDL_Event Key(SDL_Scancode sc, bool down) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.keysym.scancode = sc;
    return ev;
  }
  // Stops at the first result other than Ok, so an empty queue and a mouse that is not acquired
  // look the same. Tests that care about the difference call ReadMouseEvent themselves.
  std::vector<plat::MouseEvent> Drain() {
    std::vector<plat::MouseEvent> out;
    plat::MouseEvent e;
    while (plat::ReadMouseEvent(&e) == plat::ReadResult::Ok) out.push_back(e);
    return out;
  }
};

TEST_F(PlatInputTest, ScanCodesOfTheClassicSet) {
  // Several keys that share a meaning differ by 0x80: Return is 0x1C and keypad Enter 0x9C, left
  // Ctrl 0x1D and right Ctrl 0x9D. A result of 0 means no code, which is why 0 can never stand for
  // a key.
  const std::pair<int, int> cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},     {SDL_SCANCODE_1, 0x02},         {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_BACKSPACE, 0x0E},  {SDL_SCANCODE_Q, 0x10},         {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D},      {SDL_SCANCODE_A, 0x1E},         {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_LSHIFT, 0x2A},     {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_SLASH, 0x35},
      {SDL_SCANCODE_RSHIFT, 0x36},     {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_F1, 0x3B},         {SDL_SCANCODE_F10, 0x44},       {SDL_SCANCODE_KP_7, 0x47},
      {SDL_SCANCODE_KP_PERIOD, 0x53},  {SDL_SCANCODE_F11, 0x57},       {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_F13, 0x64},        {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_RCTRL, 0x9D},      {SDL_SCANCODE_KP_COMMA, 0xB3},  {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_RALT, 0xB8},       {SDL_SCANCODE_HOME, 0xC7},      {SDL_SCANCODE_UP, 0xC8},
      {SDL_SCANCODE_PAGEUP, 0xC9},     {SDL_SCANCODE_LEFT, 0xCB},      {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_END, 0xCF},        {SDL_SCANCODE_DOWN, 0xD0},      {SDL_SCANCODE_PAGEDOWN, 0xD1},
      {SDL_SCANCODE_INSERT, 0xD2},     {SDL_SCANCODE_DELETE, 0xD3},    {SDL_SCANCODE_LGUI, 0xDB},
      {SDL_SCANCODE_APPLICATION, 0xDD},
      // Keys the classic set has no code for, and values outside SDL's range.
      {SDL_SCANCODE_F24, 0},           {SDL_SCANCODE_UNKNOWN, 0},      {-5, 0},
      {SDL_NUM_SCANCODES, 0},
  };
  for (auto [sdl, scan] : cases) EXPECT_EQ(plat::ScanCodeFromSdl(sdl), scan) << sdl;
}

TEST_F(PlatInputTest, EveryBindableKeyHasOneSdlKey) {
  // The keys the controls screen can bind (all but the three keys of a
  // keyboard SDL does not know), each reached from exactly one SDL key.
  std::set<int> bindable;
  // The two codes left out, 29 and 42, are left Ctrl (0x1D) and left Shift (0x2A) in the table
  // above.
  for (int s = 2; s <= 53; ++s)
    if (s != 29 && s != 42) bindable.insert(s);
  for (int s : {55, 57, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83,
                87, 88, 100, 101, 102, 141, 149, 156, 179, 181, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211})
    bindable.insert(s);
  std::map<int, int> seen;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    // Left out of the count, since a second SDL key arriving at 0x2B would give that code a count
    // of 2 and fail the checks below.
    if (sc == SDL_SCANCODE_NONUSHASH) continue;  // the ISO twin of the backslash key
    // Keys without a code return 0 and are not counted, otherwise they would pile up under scan 0.
    if (int scan = plat::ScanCodeFromSdl(sc)) ++seen[scan];
  }
  // Looking up a missing code adds it to the map with count 0, so an unreachable key is reported
  // here and again by the next loop.
  for (int s : bindable) EXPECT_EQ(seen[s], 1) << "scan " << s;
  // Goes beyond the bindable keys: no two SDL keys may share a code, even one the controls screen
  // does not offer.
  for (auto [scan, count] : seen) EXPECT_EQ(count, 1) << "scan " << scan;
}

TEST_F(PlatInputTest, SdlKeyEventsBuildTheStateArray) {
  uint8_t keys[256];
  plat::InputHandleEvent(Key(SDL_SCANCODE_KP_ENTER, true));
  plat::InputHandleEvent(Key(SDL_SCANCODE_F24, true));  // no code: ignored
  ASSERT_EQ(plat::ReadKeyboard(keys), plat::ReadResult::Ok);
  EXPECT_EQ(keys[0x9C], 0x80);
  // The main Return key has to stay up, as the two Enter keys are separate entries.
  EXPECT_EQ(keys[0x1C], 0);
  // F24 translates to 0, and that 0 must not be used as an index into the array.
  EXPECT_EQ(keys[0], 0);
  plat::InputHandleEvent(Key(SDL_SCANCODE_KP_ENTER, false));
  ASSERT_EQ(plat::ReadKeyboard(keys), plat::ReadResult::Ok);
  EXPECT_EQ(keys[0x9C], 0);
  // The state array has entries 0 to 255 and entry 0 is no key, so these codes lie outside the
  // usable range 1 to 255 and must leave the array untouched.
  for (int bad : {0, -1, 256, 9999}) plat::TestKeyDown(bad);
  ASSERT_EQ(plat::ReadKeyboard(keys), plat::ReadResult::Ok);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(keys[i], 0) << i;
}

TEST_F(PlatInputTest, EveryKeyPressReadsDownOnceHoweverShort) {
  // Key events between two reads, and what the next reads show of the key.
  struct Case {
    const char* name;
    bool heldBefore;
    std::vector<bool> events;  // down or up, in order
    // Expected byte of the key on each successive read, with no new events in between.
    std::vector<uint8_t> reads;
  };
  // A press must survive until a read has shown it. In the tap row both events arrive before the
  // first read, which still gives 0x80, and the next gives 0. Two taps between reads fold into a
  // single press. When a held key is released and pressed again, the release is shown first and
  // the press on the following read, so the caller sees a fresh press and not one long hold.
  const Case cases[] = {
      {"tap", false, {true, false}, {0x80, 0, 0}},
      {"two taps", false, {true, false, true, false}, {0x80, 0}},
      {"release and press again", true, {false, true}, {0, 0x80, 0x80}},
      {"press and hold", false, {true}, {0x80, 0x80}},
      {"release", true, {false}, {0, 0}},
  };
  uint8_t keys[256];
  for (const Case& c : cases) {
    // Brings the key to its starting state, and the read after it uses up that change so that only
    // the row's own events are measured.
    plat::InputHandleEvent(Key(SDL_SCANCODE_RETURN, c.heldBefore));
    ASSERT_EQ(plat::ReadKeyboard(keys), plat::ReadResult::Ok);
    ASSERT_EQ(keys[plat::kScanEnter], c.heldBefore ? 0x80 : 0) << c.name;
    for (bool down : c.events) plat::InputHandleEvent(Key(SDL_SCANCODE_RETURN, down));
    for (size_t i = 0; i < c.reads.size(); ++i) {
      ASSERT_EQ(plat::ReadKeyboard(keys), plat::ReadResult::Ok);
      EXPECT_EQ(keys[plat::kScanEnter], c.reads[i]) << c.name << " read " << i;
    }
    plat::InputHandleEvent(Key(SDL_SCANCODE_RETURN, false));
    plat::ReadKeyboard(keys);
    // The second read is needed because the first may still be showing a press that was waiting.
    // After both, the next row starts with the key up.
    plat::ReadKeyboard(keys);
  }
  // A tap lost with the focus is not seen afterwards.
  plat::TestKeyDown(0x02);
  // The tap is complete but unread here, so it is still waiting when the focus goes.
  plat::TestKeyUp(0x02);
  plat::TestSetInputFocus(false);
  plat::TestSetInputFocus(true);
  ASSERT_TRUE(plat::AcquireKeyboard());
  ASSERT_EQ(plat::ReadKeyboard(keys), plat::ReadResult::Ok);
  EXPECT_EQ(keys[0x02], 0);
}

TEST_F(PlatInputTest, PointerPositionsFromAnyDevice) {
  plat::MouseEvent e;
  // Runs once as an ordinary mouse and once with the id SDL gives to mouse events made from
  // touches, which must not be filtered out.
  for (Uint32 which : {Uint32{0}, Uint32{SDL_TOUCH_MOUSEID}}) {
    // Positions come without relative motion from tablets, touch screens
    // and remote desktops; only the last of a run counts.
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.which = which;
    ev.motion.x = 10;
    ev.motion.y = 20;
    plat::InputHandleEvent(ev);
    // Replaces the waiting position instead of queuing another, so the drain finds two events, not
    // three.
    ev.motion.x = 123;
    ev.motion.y = 45;
    plat::InputHandleEvent(ev);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.which = which;
    b.button.button = SDL_BUTTON_LEFT;
    // The button has to come after the position in the queue, so that the click is taken at 123,45
    // and not at an older place.
    plat::InputHandleEvent(b);
    auto got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].offset, plat::kMouseOfsPosition);
    EXPECT_EQ(plat::MousePositionX(got[0].data), 123);
    EXPECT_EQ(plat::MousePositionY(got[0].data), 45);
    EXPECT_EQ(got[1].offset, plat::kMouseOfsButton0);
    EXPECT_EQ(plat::ReadMouseEvent(&e), plat::ReadResult::Empty);
  }
  // Both coordinates travel in one data value, so a negative x must come back with its sign and
  // must not disturb the y packed beside it.
  EXPECT_EQ(plat::MousePositionX(plat::PackMousePosition(-3, 599)), -3);
  EXPECT_EQ(plat::MousePositionY(plat::PackMousePosition(-3, 599)), 599);
}

TEST(PictureMapping, WindowPointsLandOnThePictureWithTheAspectKept) {
  struct Case {
    int wx, wy, winW, winH, picW, picH, px, py;
  };
  // The picture is scaled by the smaller of the two ratios, centred, and results are rounded down
  // and held inside it. For 640x480 in 1280x720 the ratios are 2 and 1.5, so it is 960 wide with
  // bars of 160. Window point 1200,50 gives (1200 - 160) / 1.5 = 693, held to 639, and 50 / 1.5 =
  // 33.
  const Case cases[] = {
      {400, 300, 800, 600, 800, 600, 400, 300},    // same size
      {1599, 1199, 1600, 1200, 800, 600, 799, 599},  // doubled
      {2, 2, 1600, 1200, 800, 600, 1, 1},
      {140, 0, 1280, 720, 640, 480, 0, 0},         // pillarbox: 960 wide from x 160
      {160, 0, 1280, 720, 640, 480, 0, 0},
      {1119, 719, 1280, 720, 640, 480, 639, 479},
      {640, 360, 1280, 720, 640, 480, 320, 240},
      {1200, 50, 1280, 720, 640, 480, 639, 33},    // on the right bar
      {400, 0, 800, 1000, 800, 600, 400, 0},       // letterbox: 600 high from y 200
      {400, 500, 800, 1000, 800, 600, 400, 300},
      {-50, 5000, 800, 600, 800, 600, 0, 599},     // outside the window
  };
  for (const Case& c : cases) {
    // No row expects -1, so an output that is never written shows up as a failure.
    int x = -1, y = -1;
    plat::MapWindowToPicture(c.wx, c.wy, c.winW, c.winH, c.picW, c.picH, &x, &y);
    EXPECT_EQ(x, c.px) << c.wx << "," << c.wy << " in " << c.winW << "x" << c.winH;
    EXPECT_EQ(y, c.py) << c.wx << "," << c.wy << " in " << c.winW << "x" << c.winH;
  }
}

TEST_F(PlatInputTest, MouseEventsInTheDeviceLayout) {
  // Motion becomes one event per axis: X collects 3 + 4 = 7, while Y keeps -2.
  plat::TestMouseMove(3, -2);
  plat::TestMouseMove(4, 0);  // merged with the pending motion
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_RIGHT;
  plat::InputHandleEvent(b);
  b.type = SDL_MOUSEBUTTONUP;
  plat::InputHandleEvent(b);
  b.button.button = SDL_BUTTON_X1;  // not a button of the device
  plat::InputHandleEvent(b);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = -2;
  // A flipped wheel reports the opposite sign, so -2 counts as 2 steps forward, and at 120 a step
  // the device value is 240.
  w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  plat::InputHandleEvent(w);
  plat::TestMouseMove(1, 0);  // after a button: kept apart

  auto got = Drain();
  // X, Y, button down, button up, wheel and the late X. The extra button adds nothing, and the
  // last move has no Y event because its Y is 0.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].offset, plat::kMouseOfsX);
  EXPECT_EQ(got[0].data, 7);
  EXPECT_EQ(got[1].offset, plat::kMouseOfsY);
  EXPECT_EQ(got[1].data, -2);
  EXPECT_EQ(got[2].offset, plat::kMouseOfsButton1);
  EXPECT_EQ(got[2].data, 0x80);
  EXPECT_EQ(got[3].offset, plat::kMouseOfsButton1);
  EXPECT_EQ(got[3].data, 0);
  EXPECT_EQ(got[4].offset, plat::kMouseOfsZ);
  EXPECT_EQ(got[4].data, 240);
  EXPECT_EQ(got[5].offset, plat::kMouseOfsX);
  EXPECT_EQ(plat::ReadMouseEvent(&got[0]), plat::ReadResult::Empty);
}

TEST_F(PlatInputTest, MouseBufferHolds32Events) {
  // Eight more events than fit. The ones that come too late are dropped, as the count after
  // draining shows.
  for (int i = 0; i < 40; ++i) plat::TestMouseButton(0, i % 2 == 0);
  plat::TestMouseMove(5, 0);  // merges into nothing: buffer full
  auto got = Drain();
  ASSERT_EQ(got.size(), static_cast<size_t>(plat::kMouseBufferEvents));
  EXPECT_EQ(got.back().offset, plat::kMouseOfsButton0);
  // Motion alone never fills it.
  for (int i = 0; i < 1000; ++i) plat::TestMouseMove(1, -1);
  // A thousand moves end up as one event per axis, with sums of 1000 and -1000.
  got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data, 1000);
  EXPECT_EQ(got[1].data, -1000);
}

TEST_F(PlatInputTest, FocusLossUnacquires) {
  // Neither the key nor the motion is read before the focus goes, so both are at risk of turning
  // up after it returns.
  plat::TestKeyDown(0x1E);
  plat::TestMouseMove(1, 1);
  plat::TestSetInputFocus(false);
  uint8_t keys[256];
  plat::MouseEvent e;
  EXPECT_EQ(plat::ReadKeyboard(keys), plat::ReadResult::NotAcquired);
  EXPECT_EQ(plat::ReadMouseEvent(&e), plat::ReadResult::NotAcquired);
  // Acquiring has to fail without the focus, so a caller must try again once the focus is back.
  EXPECT_FALSE(plat::AcquireKeyboard());
  EXPECT_FALSE(plat::AcquireMouse());
  plat::TestMouseMove(1, 1);  // not buffered while unacquired
  plat::TestSetInputFocus(true);
  ASSERT_TRUE(plat::AcquireKeyboard());
  ASSERT_TRUE(plat::AcquireMouse());
  ASSERT_EQ(plat::ReadKeyboard(keys), plat::ReadResult::Ok);
  // The key's release may happen while another window has the focus and never be reported, so a
  // key kept down here would stick.
  EXPECT_EQ(keys[0x1E], 0);
  EXPECT_EQ(plat::ReadMouseEvent(&e), plat::ReadResult::Empty);
}

TEST_F(PlatInputTest, JoystickOnlyWhenPresentAtOpen) {
  // The fixture opened the devices with no joystick present.
  EXPECT_FALSE(plat::JoystickKept());
  plat::JoystickReading r;
  EXPECT_EQ(plat::ReadJoystick(&r), plat::ReadResult::NotAcquired);
  // Presence is looked at when the devices are opened, so a joystick that appears later needs a
  // close and a new open.
  plat::CloseInputDevices();
  plat::TestSetJoystickPresent(true);
  ASSERT_EQ(plat::OpenInputDevices(), plat::InputOpenResult::Ok);
  ASSERT_TRUE(plat::JoystickKept());
  ASSERT_TRUE(plat::AcquireJoystick());
  // Both axes lie beyond the range and are cut to 1024 and -1024. The button mask has bits 0 and
  // 31 set, the first and last entries of the button array.
  plat::TestSetJoystick(5000, -5000, 0x80000001u);
  ASSERT_EQ(plat::ReadJoystick(&r), plat::ReadResult::Ok);
  EXPECT_EQ(r.x, 1024);
  EXPECT_EQ(r.y, -1024);
  EXPECT_EQ(r.buttons[0], 0x80);
  EXPECT_EQ(r.buttons[1], 0);
  EXPECT_EQ(r.buttons[31], 0x80);
}

}  // namespace
