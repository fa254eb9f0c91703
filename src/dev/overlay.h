// Development mode's frame overlay, shown and hidden with F3 (the script
// still sees the key): where a frame's time goes (_Update, _Draw and the
// rest: drawing the frame out, waiting for the next one, the host's own
// work), a graph of the last seconds of frame times, frames per second, the
// Lua state's memory and how many calls the frame made to the draw table.
//
// The engine marks the phases of every frame; the marks, the samples and
// the drawing allocate nothing.
#pragma once

#include <chrono>

class Overlay {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int samples = 240; // frames in the graph (4 s at 60 fps)
    static constexpr int panel_width = samples + 20;
    static constexpr int panel_height = 236;
    static constexpr int margin = 10;        // from the window's top-right corner
    static constexpr float graph_ms = 50.0f; // a frame time the graph's full height

    // The phases of a frame, marked as the engine reaches them. A frame's
    // sample is taken at the start of the next.
    void FrameStart();
    void UpdateDone() { update_end = Clock::now(); }
    void DrawStart() { draw_start = Clock::now(); }
    void DrawDone() { draw_end = Clock::now(); }

    void Toggle() { shown = !shown; }
    bool Shown() const { return shown; }
    // Draws the panel over the frame (inside the drawing)
    void Draw(int fps, long lua_bytes, long draw_calls);

  private:
    struct Sample {
        float update, draw, frame; // milliseconds
    };
    // The average of the last `count` samples
    Sample Average(int count) const;

    bool shown = false;
    bool started = false;
    Clock::time_point frame_start{}, update_end{}, draw_start{}, draw_end{};
    Sample ring[samples] = {};
    int next = 0;   // where the next sample goes
    int filled = 0; // samples taken, up to `samples`
};
