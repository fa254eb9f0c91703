// What the page around a web build's canvas is told. Off the web, nothing.
#pragma once

namespace web {

// The game's canvas changed: width x height canvas pixels scaled smoothly
// or by whole steps, or none (width 0). The page then lays its canvas out so
// that whole steps stay whole on the screen (scripts/web/index.html).
void canvas_changed(int width, int height, bool smooth);

} // namespace web
