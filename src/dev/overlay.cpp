// Development mode's frame overlay: samples and the panel.
#include "dev/overlay.h"

#include <algorithm>
#include <cstdio>

#include <raylib.h>

namespace {

constexpr Color panel_colour{0, 0, 0, 200};
constexpr Color text_colour{255, 255, 255, 255};
constexpr Color update_colour{80, 160, 255, 255};
constexpr Color draw_colour{90, 220, 120, 255};
constexpr Color rest_colour{150, 150, 150, 255};
constexpr Color mark_colour{255, 214, 140, 255};
constexpr int font_size = 20;
constexpr int line_height = 22;
constexpr int graph_height = 60;

// A column of the graph, unless it is empty
void bar(int x, int y, int height, Color colour) {
    if (height > 0)
        DrawRectangle(x, y, 1, height, colour);
}

float milliseconds(Overlay::Clock::duration d) {
    return std::chrono::duration<float, std::milli>(d).count();
}

} // namespace

// Closes the previous frame's sample and opens the next frame. The first call has no frame behind
// it, so it only sets the marks.
void Overlay::FrameStart() {
    const Clock::time_point now = Clock::now();
    if (started) {
        // Phases the frame did not reach count as nothing
        const float update = std::max(0.0f, milliseconds(update_end - frame_start));
        // When DrawStart was marked but DrawDone was not, draw_end still holds the frame's start,
        // and the negative difference is clamped to 0.
        const float draw = std::max(0.0f, milliseconds(draw_end - draw_start));
        ring[next] = Sample{update, draw, milliseconds(now - frame_start)};
        next = (next + 1) % samples;
        filled = std::min(filled + 1, samples);
    }
    started = true;
    frame_start = now;
    // With all marks equal, a phase that is never marked measures 0 instead of keeping a time from
    // an earlier frame.
    update_end = draw_start = draw_end = now;
}

Overlay::Sample Overlay::Average(int count) const {
    count = std::min(count, filled);
    Sample sum{0.0f, 0.0f, 0.0f};
    for (int i = 1; i <= count; ++i) {
        // Walks back from the newest sample. Adding samples keeps the index from going negative:
        // with next at 0, i = 1 gives 239.
        const Sample& s = ring[(next - i + samples) % samples];
        sum.update += s.update;
        sum.draw += s.draw;
        sum.frame += s.frame;
    }
    if (count > 0) {
        sum.update /= static_cast<float>(count);
        sum.draw /= static_cast<float>(count);
        sum.frame /= static_cast<float>(count);
    }
    return sum;
}

void Overlay::Draw(int fps, long lua_bytes, long draw_calls) {
    const int x = GetScreenWidth() - panel_width - margin;
    int y = margin;
    // The contents take 8 + 6 * 22 + 6 + 60 + 6 + 10 = 222 of the panel's 236 pixels, so one more
    // text line needs a larger panel_height.
    DrawRectangle(x, y, panel_width, panel_height, panel_colour);
    const int left = x + 10;
    y += 8;

    // Half a second of frames, so that the figures can be read
    const Sample a = Average(30);
    const float rest = std::max(0.0f, a.frame - a.update - a.draw);
    char line[96];
    // Draws whatever line holds at that moment, so each snprintf has to come before its call.
    auto text = [&](Color colour) {
        DrawText(line, left, y, font_size, colour);
        y += line_height;
    };
    std::snprintf(line, sizeof line, "%d fps   frame %.1f ms", fps, static_cast<double>(a.frame));
    text(text_colour);
    std::snprintf(line, sizeof line, "_Update %.2f ms", static_cast<double>(a.update));
    text(update_colour);
    std::snprintf(line, sizeof line, "_Draw %.2f ms", static_cast<double>(a.draw));
    text(draw_colour);
    std::snprintf(line, sizeof line, "rest %.2f ms", static_cast<double>(rest));
    text(rest_colour);
    // Rounds up to whole KB: 1025 bytes show as 2.
    std::snprintf(line, sizeof line, "Lua memory %ld KB", (lua_bytes + 1023) / 1024);
    text(text_colour);
    std::snprintf(line, sizeof line, "draw calls %ld", draw_calls);
    text(text_colour);
    y += 6;

    // The graph: one column per frame, oldest on the left, each stacked
    // from the bottom as update, draw and the rest; a mark at 1/60 s
    const int bottom = y + graph_height;
    const float scale = static_cast<float>(graph_height) / graph_ms;
    auto height = [scale](float ms) {
        return std::min(graph_height, static_cast<int>(ms * scale + 0.5f));
    };
    for (int i = 0; i < filled; ++i) {
        // Starts at the oldest sample: once the ring is full that is ring[next], the one to be
        // overwritten next.
        const Sample& s = ring[(next - filled + i + samples) % samples];
        // While the ring fills, columns keep to the right edge, the newest at left + 239.
        const int column = left + (samples - filled) + i;
        const int total = height(s.frame);
        // Update takes its height first, then draw, then the rest. At 1.2 pixels per ms, a 60 ms
        // frame with 40 of update and 30 of draw is capped at 60 pixels: 48, 12 and 0.
        const int hu = std::min(total, height(s.update));
        const int hd = std::min(total - hu, height(s.draw));
        bar(column, bottom - total, total - hu - hd, rest_colour);
        bar(column, bottom - hu - hd, hd, draw_colour);
        bar(column, bottom - hu, hu, update_colour);
    }
    // Drawn after the columns so that they don't cover it, 20 pixels above the bottom.
    DrawRectangle(left, bottom - height(1000.0f / 60.0f), samples, 1, mark_colour);
    std::snprintf(line, sizeof line, "last %d frames, top %.0f ms", samples,
                  static_cast<double>(graph_ms));
    DrawText(line, left, bottom + 6, 10, rest_colour);
}
