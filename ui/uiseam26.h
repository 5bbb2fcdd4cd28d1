#pragma once
// Dashboard reset at mission start. (Seam: the dashboard work replaces it.)
void DashReset();
