#include "testkit/damage.h"

// The link options of the test kit wrap the product's ItemDamage (its
// mangled name below): calls made from other units of the product reach
// this wrapper, and the real routine is reached as __real_ plus that name.
extern "C" {
void __real__Z10ItemDamageP4Itemiijii(Item* item, int amount, int kind, uint32_t attackerUid, int direction,
                                      int fromNetwork);
void __wrap__Z10ItemDamageP4Itemiijii(Item* item, int amount, int kind, uint32_t attackerUid, int direction,
                                      int fromNetwork);
}

namespace testkit {
namespace {
bool gRecording = false;
std::vector<DamageCall> gDamage;
}  // namespace

void RecordDamage(bool on) {
  gDamage.clear();
  gRecording = on;
}
std::vector<DamageCall>& DamageDealt() { return gDamage; }

}  // namespace testkit

void __wrap__Z10ItemDamageP4Itemiijii(Item* item, int amount, int kind, uint32_t attackerUid, int direction,
                                      int fromNetwork) {
  if (testkit::gRecording) {
    testkit::gDamage.push_back({item, amount, kind, attackerUid, direction, fromNetwork});
    return;
  }
  __real__Z10ItemDamageP4Itemiijii(item, amount, kind, attackerUid, direction, fromNetwork);
}
