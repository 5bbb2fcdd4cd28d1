#pragma once
// Data folders and object data files. (Seam: the full readers come with the
// data-files work; these do the least the start-up chain needs.)

// The current folder becomes the data root.
void InitBasePath();
// Enters a data subfolder of the data root ("" or "." for the root itself).
// False when the folder is missing. Entering "avi" sets LocalAviFlag.
bool ChangeToDataDir(const char* folder);
// Set (never cleared) once the "avi" folder was entered under the data root.
extern int LocalAviFlag;
// Opens the image archive "<name>.dat" of the current folder as object data
// file slot 0 ("title"), 1 ("shared") or 2 (the mission's "objects").
bool OpenObjectDataFile(int slot, const char* name);
void CloseObjectDataFiles();
