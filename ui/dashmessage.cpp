#include "shell/ExtnText.h"
#include "ui/dashboard.h"

// Kept apart from the console so that every caller reaches it by its linked
// name.
void DashMessage(const char* text, int colour) {
  if (!text) return;
  // A first byte of 1 stands for the marked text.
  if (static_cast<unsigned char>(text[0]) == 1) {
    MarkedTextShown = 1;
    const char* marked = GetExtnText(396);
    text = marked ? marked : "";
  }
  if (Console) ConsoleAddText(Console, text, colour);
}
