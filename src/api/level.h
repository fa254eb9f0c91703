// API levels: 1 is the default API; a game asks for level 2's additions by
// setting the global _Api = 2 at the top level of main.lua. Each table's
// publisher takes the level and sets its list of that level after the lists
// below it.
#pragma once

constexpr int api_level_default = 1;
constexpr int api_level_max = 2;
