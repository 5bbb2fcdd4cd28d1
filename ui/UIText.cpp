/*
 * Keeps the interface's strings in one table, filled from a text file and read by line number; a
 * load that cannot read the file or finds another count shows a message box and returns false.
 */
#include "ui/UIText.h"

#include "platform/msgbox.h"
#include "shell/ExtnText.h"
#include "shell/fileio.h"

namespace {

char* gTexts[kUITextLines];

}  // namespace

bool UITextLoad() {
  UITextFree();
  ChangeToDataDir("strings");
  int lines = ReadTextTable("uiStrngs.txt", 1512, gTexts, kUITextLines);
  if (lines < 0) {
    plat::MessageBox("Invalid installation. The file 'strings\\uiStrngs.txt' cannot be read.",
                     "Brenmark Gustfall", plat::MB_ICONHAND);
    return false;
  }
  // Strings are found by line number alone, so a line added or missing could shift the rest.
  if (lines != kUITextLines) {
    plat::MessageBox(
        "Invalid installation. The file 'strings\\uiStrngs.txt' contains the wrong number of strings.",
        "Brenmark Gustfall", plat::MB_ICONHAND);
    UITextFree();
    return false;
  }
  return true;
}

const char* UITextGet(int n) {
  if (n < 0 || n >= kUITextLines || !gTexts[n]) return "";
  return gTexts[n];
}

void UITextFree() { FreeTextTable(gTexts, kUITextLines); }
