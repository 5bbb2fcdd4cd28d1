/*
 * Keeps the widget tree working: a parent owns its children, and destroying it destroys the
 * subtree. UIWidget::Update places a widget from its parent's rectangle, updates the children and
 * then handles the keyboard, so it must run from the root down. The focus is held twice, as the
 * parent's focusedChild and the child's own focused flag, and SetFocus changes both together.
 * Panels add a picture they own, screens add Escape handling, and the string list holds the rows
 * of list boxes.
 */
#include "ui/UIWidget.h"

#include <cstring>

#include "shell/audio.h"
#include "shell/directdraw.h"
#include "shell/display.h"
#include "shell/fileio.h"
#include "shell/input.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "ui/pointer.h"

int DisplayInfoOpen = 0;
int DisplayInfoShown = 1;
int WidgetShadeOff = 0;

namespace {
constexpr int kScanTab = 15, kScanEnter = 28, kScanSpace = 57, kScanUp = 200, kScanDown = 208, kScanEscape = 1;

// True while the key is up but its change is not yet acknowledged, so each handler must call
// KeyAck or the release counts again.
bool Released(int scan) { return !KeyDown(scan) && KeyChanged(scan); }
}  // namespace

bool WidgetsHidden() { return DisplayInfoOpen && !DisplayInfoShown; }

// ---------------------------------------------------------------------------
// UIWidget

UIWidget::~UIWidget() { DestroyChildren(); }

void UIWidget::DestroyChildren() {
  // The list is detached first and each next pointer read before Destroy(1), which deletes the
  // child holding it.
  UIWidget* child = firstChild;
  firstChild = nullptr;
  focusedChild = nullptr;
  while (child) {
    UIWidget* next = child->nextSibling;
    child->parent = nullptr;
    child->Destroy(1);
    child = next;
  }
}

void UIWidget::Destroy(int flags) {
  if (flags & 1) {
    delete this;
  } else {
    DestroyChildren();
  }
}

// Appends at the end, so later children draw over earlier ones and come later in the focus order.
// The child must not be in another list, as its links are overwritten.
void UIWidget::AddChild(UIWidget* child) {
  if (!child) return;
  child->parent = this;
  child->nextSibling = nullptr;
  if (!firstChild) {
    firstChild = child;
    child->prevSibling = nullptr;
    return;
  }
  UIWidget* last = firstChild;
  while (last->nextSibling) last = last->nextSibling;
  last->nextSibling = child;
  child->prevSibling = last;
}

void UIWidget::SetRect(int newX, int newY, int newWidth, int newHeight) {
  x = newX;
  y = newY;
  width = newWidth;
  height = newHeight;
  UpdateScreenRect();
}

void UIWidget::UpdateScreenRect() {
  // A parent at 100 with a child at x 20 and width 50 gives the child 120 to 170 on the screen.
  rect.left = parent ? parent->rect.left + x : x;
  rect.top = parent ? parent->rect.top + y : y;
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
}

void UIWidget::Draw(const Rect* clip) {
  if (image) {
    UpdateScreenRect();
    const int iw = image->size.right - image->size.left, ih = image->size.bottom - image->size.top;
    int ix = rect.left, iy = rect.top;
    if (centreImage) {
      // Halves rounded towards minus infinity.
      ix = rect.left + (width >> 1) - (iw >> 1);
      // A widget 101 high with a picture 40 high gives 50 - 20, so the picture starts 30 pixels
      // down.
      iy = rect.top + (height >> 1) - (ih >> 1);
    }
    Rect dirty, visible, part;
    const Rect display{0, 0, ScreenWidth, ScreenHeight};
    // Returning here skips the children too: below a widget with a picture they are drawn only
    // when part of that picture is visible.
    if (!clip || !IntersectRect(rect, *clip, &dirty) || !IntersectRect(dirty, display, &visible)) return;
    if (!ClipRectTo(image->size, visible, ix, iy, part) || part.left >= part.right || part.top >= part.bottom) return;
    if (DrawSurface) LockSurface(DrawSurface);
    BlitSprite(image, ix + part.left, iy + part.top, part, 0);
  }
  for (UIWidget* child = firstChild; child; child = child->nextSibling) child->Draw(clip);
}

void UIWidget::Update() {
  UpdateScreenRect();
  for (UIWidget* child = firstChild; child; child = child->nextSibling) child->Update();
  // Keys move the focus only among the children of a widget that is itself focused.
  if (!focused || !focusedChild) return;
  if (KeyAutoRepeat(kScanUp)) {
    // Walks backwards, going from the first sibling round to the last, and stops at the start if
    // no other can take the focus.
    UIWidget* from = focusedChild;
    UIWidget* w = from;
    do {
      if (w->prevSibling) {
        w = w->prevSibling;
      } else {
        while (w->nextSibling) w = w->nextSibling;
      }
    } while (w != from && !w->focusable);
    if (w != from && w->focusable) w->SetFocus(1);
    KeyAck(kScanUp);
  }
  for (int scan : {kScanDown, kScanTab})
    if (KeyAutoRepeat(scan)) {
      if (focusedChild) focusedChild->FocusNext(1);
      KeyAck(scan);
    }
  for (int scan : {kScanSpace, kScanEnter})
    if (Released(scan)) {
      // Acknowledged before the callback, so an Update run from inside it does not act on the same
      // release.
      KeyAck(scan);
      if (focusedChild && focusedChild->onActivate) focusedChild->onActivate(focusedChild);
    }
}

void UIWidget::FocusNext(int withSound) {
  // Past the last sibling the search goes on at the parent's first child. With three siblings and
  // the second disabled, the first passes the focus to the third, and the third back to the first.
  UIWidget* w = nextSibling ? nextSibling : (parent ? parent->firstChild : nullptr);
  if (!w) return;
  while (w != this && (!w->focusable || w->disabled)) {
    w = w->nextSibling ? w->nextSibling : (w->parent ? w->parent->firstChild : nullptr);
    if (!w) return;
  }
  if (w != this && w->focusable && !w->disabled) w->SetFocus(withSound);
}

void UIWidget::SetFocus(int withSound) {
  if (!parent || parent->focusedChild == this) return;
  UIWidget* previous = parent->focusedChild;
  // Recorded before the old widget's KillFocus runs, so an override there already finds the new
  // owner of the focus.
  parent->focusedChild = this;
  if (previous) previous->KillFocus();
  focused = 1;
  // The key or click that moved the focus is not seen again this frame.
  InputPoll();
  KeysAckAll();
  if (withSound) PlaySfx(2, 0, 0, 0, 0);
}

void UIWidget::KillFocus() { focused = 0; }

// ---------------------------------------------------------------------------
// UIPanel and UIScreen

Sprite* LoadScreenSprite(const char* name, int opaque) {
  if (!name || !*name) return nullptr;
  const uint32_t flags = opaque ? static_cast<uint32_t>(kBitmapNoColourKey) : 0u;
  Sprite* s = nullptr;
  if (ChangeToDataDir("screens")) s = LoadSpriteFromPath(name, flags);
  // Back to the data root, for the second try and for whatever loads next.
  ChangeToDataDir(nullptr);
  if (!s) s = LoadSpriteFromPath(name, flags);
  return s;
}

UIPanel::UIPanel(const char* name, int opaqueFlag, int px, int py, int pw, int ph) : opaque(opaqueFlag) {
  bitmap = LoadScreenSprite(name, opaqueFlag);
  image = bitmap;
  SetRect(px, py, pw, ph);
}

UIPanel::~UIPanel() {
  // Children go before the panel's own picture.
  DestroyChildren();
  // image points to the same sprite as bitmap, so it is cleared before the sprite is freed.
  image = nullptr;
  FreeSpritePtr(&bitmap);
}

UIScreen::UIScreen(const char* backdrop, int opaqueFlag)
    : UIPanel(backdrop, opaqueFlag, 0, 0, ScreenWidth, ScreenHeight) {
  // A root has no parent, so SetFocus would do nothing; without this flag Update would ignore the
  // focus keys.
  focused = 1;
  KeysAckAll();
  // What the pointer saved lay over the screen before: put back over this
  // one it would leave a piece of that screen under the pointer.
  Pointer.saveValid = 0;
}

void UIScreen::Update() {
  if (onBack && Released(kScanEscape)) {
    KeyAck(kScanEscape);
    onBack(this);
    // The callback may have destroyed this screen, so no member is touched after it.
    return;
  }
  UIWidget::Update();
}

// ---------------------------------------------------------------------------
// UIStringList

void UIStringList::Append(const char* text, void* data, int32_t value) {
  // The array grows by one row and may move, so pointers to rows do not outlast an Append. If
  // memory runs out the old rows stay and the new one is dropped.
  auto* grown = static_cast<UIStringListEntry*>(TrackedRealloc(rows, sizeof(UIStringListEntry) * (count + 1)));
  if (!grown) return;
  rows = grown;
  UIStringListEntry& row = rows[count++];
  std::memset(row.text, 0, sizeof row.text);
  if (text) std::strncpy(row.text, text, sizeof row.text - 1);
  row.data = data;
  row.value = value;
}

void UIStringList::Clear() {
  if (ownsData)
    for (int i = 0; i < count; ++i) std::free(rows[i].data);
  TrackedFree(rows);
  rows = nullptr;
  count = 0;
}
