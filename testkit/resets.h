#pragma once
// Module state back to its start between tests, for the modules whose
// state the game itself never needs put back: each works through the
// module's own interface.

// Frees the army forces and puts the colour and remap tables back to their
// start.
void ArmyReset();
// Frees the balloon animations and forgets every path mover.
void BalloonReset();
// The typewriter and list-box globals back to their start.
void CompoundReset();
// Frees the creature animations and footprints.
void CreatureReset();
// Frees the dashboard and puts every dashboard global back to its start.
void DashboardStateReset();
// Frees every listener and forgets the last created item.
void EventBusReset();
// Builds the flying feeler table.
void FlightReset();
// Clears the Go engine's globals (current state, a replaced pattern database).
void GoEngineReset();
// The quit confirmation back to its start.
void InGameScreensReset();
// The key-binding screen back to its start, its rows reloaded from the
// bindings.
void KeyBindReset();
// The flat-map flag, the retry counters and the score variable indices
// back to their start.
void LevelReset();
// Forgets the cycle palettes, puts the cycle index back to its start and the
// map view rectangle to the full screen.
void MapViewReset();
// The out-of-memory log back to its default name.
void MemoryReset();
// The start-up values of everything the options file carries.
void OptionsReset();
// Every formation slot cleared.
void OrdersReset();
// Saving allowed again and no load under way.
void SaveGameReset();
// Stops any movie and forgets its sound and palette.
void SmackerReset();
// The sight cache and its stamp back to their start.
void TargetSearchReset();
// Frees the font slots and the fade shades.
void TextReset();
// The frame clock back to the tick count (test backend), the game random
// sequence seeded with 1 and its call count cleared.
void TimerReset();
// Every trooper name free again and the trooper animations freed.
void TrooperReset();
// Frees the definition tables and zeroes the weapon info and trooper stats.
void UnitDefsReset();
// Forgets the weapon module state.
void WeaponReset();
// The widget display switches back to their start.
void WidgetSwitchesReset();
// The command-line and window flags back to their start, the keyboard lock
// released and no idle hook.
void WinMainReset();
