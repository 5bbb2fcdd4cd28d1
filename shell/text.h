#pragma once
// Fonts. (Seam: the fonts work replaces these.)
bool LoadFonts();
void FreeFonts();
