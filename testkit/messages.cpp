#include "testkit/messages.h"

#include "shell/ExtnText.h"

// The link options of the test kit wrap the product's DashMessage (its
// mangled name below); the real routine is reached as __real_ plus that name.
extern "C" {
void __real__Z11DashMessagePKci(const char* text, int colour);
void __wrap__Z11DashMessagePKci(const char* text, int colour);
}

std::vector<DashMessageRecord>& DashMessagesShown() {
  static std::vector<DashMessageRecord> shown;
  return shown;
}

void __wrap__Z11DashMessagePKci(const char* text, int colour) {
  if (text) {
    // Recorded as shown: a first byte of 1 stands for the marked text.
    const char* shown = text;
    if (static_cast<unsigned char>(text[0]) == 1) {
      const char* marked = GetExtnText(396);
      shown = marked ? marked : "";
    }
    auto& record = DashMessagesShown();
    if (record.size() >= 256) record.erase(record.begin());  // bounded in long runs
    record.push_back(DashMessageRecord{shown, colour});
  }
  __real__Z11DashMessagePKci(text, colour);
}
