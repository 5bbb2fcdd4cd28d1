#pragma once
#include <string>

// Each writer adds its part of the demo data tree under root.
// The external and UI text tables and the mission panel's texts in strings/.
bool WriteDemoTexts(const std::string& root);
// The cinematics and the lost mission's movie in avi/.
bool WriteDemoMovies(const std::string& root);
// The folders the start-up chain enters.
bool WriteDemoFolders(const std::string& root);
// title.dat, shared.dat and the menu palette.
bool WriteDemoDataFiles(const std::string& root);
bool WriteDemoAudio(const std::string& root);  // sounds, effect and voice lists, title tune
bool WriteDemoMap(const std::string& root);  // the island mission's map, tileset and regions
bool WriteDemoSprites(const std::string& root);  // the animation sets in data/ani
// The pick-up pictures of the types with one of their own, in data/ani.
bool WriteDemoGoodies(const std::string& root);
bool WriteDemoCopters(const std::string& root);  // the helicopters' animation sets in data/ani
bool WriteDemoTroopers(const std::string& root);  // the troopers' animation sets in data/ani
bool WriteDemoVehicles(const std::string& root);  // the vehicles' animation sets in data/ani
// The unit and weapon definitions in aai/.
bool WriteDemoDefinitions(const std::string& root);
// campaign.txt and the island mission's palette, objects and loading pictures
bool WriteDemoMission(const std::string& root);
bool WriteDemoScript(const std::string& root);  // the island mission's script, island1.txt
// The second mission, "grove": its map, script and the creature and flyer sprites.
bool WriteDemoMission2(const std::string& root);

// The third mission, "board": a game of Go; its map, script and board.
bool WriteDemoGoMission(const std::string& root);

// The island's placed objects: their pictures, definitions and the path
// movers' tables in the mission folder.
bool WriteDemoObjects(const std::string& root);

// The menu screens' pictures in screens/.
bool WriteDemoScreens(const std::string& root);
// The options, controls, movies and in-game screens' pictures in screens/.
bool WriteDemoOptionScreens(const std::string& root);

namespace testkit {
struct Archive;
struct MapLayout;
}
// The island's placed objects, added to the map before it is written.
void AddDemoObjects(testkit::MapLayout* layout);
// The Go mission's stone and bowl pictures, and the stones' definitions.
void AddDemoGoObjects(testkit::Archive* objects);
extern const char kDemoGoObjectDefinitions[];
// The turning beacon's frames, added to shared.dat before it is written.
void AddDemoBeaconFrames(testkit::Archive* shared);
// The world effects' pictures, added to shared.dat before it is written.
void AddDemoEffectFrames(testkit::Archive* shared);
// The dashboard's pictures and icons, added to shared.dat before it is written.
void AddDemoDashboardFrames(testkit::Archive* shared);
// The score box's icons (folder 19), added to shared.dat before it is written.
void AddDemoScoreBoxFrames(testkit::Archive* shared);
// The multiplayer maps and their rule (mpmaps.txt, maps, previews,
// descriptions, script) and the score box's panel picture.
bool WriteDemoMpMaps(const std::string& root);
// The island's radio messages (COM.txt) and their voices.
bool WriteDemoTalkingHeads(const std::string& root);
