// What the input layer does inside the Lua state: the seed of math.random,
// the game's fixed step (_Step) and, at level 2, draw.screenshot.
#pragma once

class Script;
struct lua_State;

namespace play {

// The shortest and longest fixed step a game can ask for, in seconds
constexpr double min_step = 0.001;
constexpr double max_step = 1.0;

// Seeds math.random with the layer's seed when a recording is made or
// replayed (before main.lua runs); otherwise Lua's own seed stays
void seed_random(Script& script);

// Reads the global _Step raw, as _Api is read: nil gives 0 (variable steps),
// a number of seconds from min_step to max_step that step; anything else is
// reported and gives 0
double read_step(Script& script);

// Level 2's draw.screenshot(name), listed by s_draw: saves the frame being
// drawn as <name>.png in the game's data folder once it is drawn (name: as a
// store name)
int draw_screenshot(lua_State* L);

} // namespace play
