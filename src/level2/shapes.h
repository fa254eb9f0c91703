// Level 2's outlines and polygons in the `draw` table.
#pragma once

#include "Script.h"

// draw.rect_line, draw.round_rect, draw.round_rect_line, draw.circle_line,
// draw.ellipse_line, draw.triangle_line, draw.polygon and draw.polygon_line
void s_send_shapes(Script& script);
