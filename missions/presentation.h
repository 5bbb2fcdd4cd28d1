#pragma once
// The actions that speak to the player and steer the mission's
// presentation: console lines, pictures, the message box, script sounds,
// music, talking heads, mission texts, score symbols, radar objectives, the
// heat wave, the input lock and saving.
#include <cstdint>

struct Sprite;
struct ThingToDo;
struct TokenList;

// The picture shown by showbitmap / showbitmapnopause; null when none.
extern Sprite*& ScriptPicture;
// The name of the mission's objective and intelligence texts.
extern char MissionInfoName[256];

// 1 for the codes handled here.
bool IsPresentationAction(int32_t code);
// The arguments of one of them (cursor after its keyword).
int ParsePresentationAction(TokenList* list, int32_t keyword, ThingToDo* action);
// 1 when the action may be the last word of a script (it takes no argument).
bool PresentationActionMayEndScript(int32_t code);
void ExecutePresentationAction(const ThingToDo& action, uint32_t eventUid);
