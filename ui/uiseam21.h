#pragma once
// (Seam: the HUD and options work replaces these.) The option switches the
// helicopter reads, the pointer over the dashboard and its message line.
#include "ui/options.h"

// The pointer lies over the dashboard.
int PointerOverDashboard();
void DashboardMessage(const char* text);

// Seam only: the last dashboard message, and everything back to its start.
const char* LastDashboardMessage();
void UiSeam21Reset();
