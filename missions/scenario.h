#pragma once
// Mission lists. (Seam: the missions work replaces these.)
void FreeMissionLists();
