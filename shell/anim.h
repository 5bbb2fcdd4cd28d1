#pragma once
// Animation frame table. (Seam.)
void ResetAnimFrames();
void FreeAnimFrames();
