#pragma once
// What a lobby program left for this launch of the game: its connection
// settings, as the text of the environment variable SKYVANE_LOBBY
// ("host=1;session=Name;player=Name;port=28830;provider=ENet"). The game
// reads them once at start-up.
#include <string>

namespace plat {

constexpr char kLobbyVariable[] = "SKYVANE_LOBBY";
// False when the game was not launched by a lobby.
bool LobbyConnectionSettings(std::string* out);

}  // namespace plat
