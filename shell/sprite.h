#pragma once
// Sprite cache. (Seam.)
void FreeAllSprites();
