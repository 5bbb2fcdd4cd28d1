#pragma once
// Shell services of the mission scripts. (Seam: the profiling work replaces
// this.)

void ProfileResetCounters();
