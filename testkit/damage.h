#pragma once
// Damage a kind deals, recorded instead of dealt, for tests of one kind on
// its own. Every program linked with the test kit has its calls of
// ItemDamage routed here at link time (the product holds no hook): while
// recording is off they go on to the real ItemDamage. Recording starts off
// and empty.
#include <cstdint>
#include <vector>

struct Item;

namespace testkit {

struct DamageCall {
  Item* item;
  int amount;
  int kind;
  uint32_t attackerUid;
  int direction;
  int fromNetwork;
};
void RecordDamage(bool on);
std::vector<DamageCall>& DamageDealt();

}  // namespace testkit
