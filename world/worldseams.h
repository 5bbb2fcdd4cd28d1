#pragma once
// World model. (Seam: the world-model work replaces these.)
void SetConcealment(int on);
