/*
 * Remembers the last dashboard message and always reports the pointer as off the dashboard.
 */
#include "ui/uiseam21.h"

#include <string>

namespace {
std::string gMessage;
}

int PointerOverDashboard() { return 0; }
void DashboardMessage(const char* text) { gMessage = text ? text : ""; }
const char* LastDashboardMessage() { return gMessage.c_str(); }
void UiSeam21Reset() {
  AutoCombatOption = 1;
  InfiniteLifeOption = 0;
  gMessage.clear();
}
