#pragma once
// The movie player and the intro movie sequence. (Seam: the movie work
// replaces these. Without movies the sequence ends at once.)
void MovieStateReset();
// Sets the intro sequence state (0 is the first).
void SetMovieSequenceState(int state);
void MovieSequenceStart();
void MovieSequenceFinish();
// Plays the movie named by GameInfo.MovieName (mode 3).
void PlayGameMovie();
void PumpMovie();
void StopMovie();
