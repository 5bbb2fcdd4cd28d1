#pragma once
// Display registry. (Seam.)
void DispRedrawAll();
