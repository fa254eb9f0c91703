// The bare raylib program the host is measured against: the raylib calls of
// the host's start-up, frame loop and teardown, with the same arguments as
// the workload script makes through the host (workload/host/main.lua), and
// nothing else.
//
//   bare_raylib SPRITES RECTS LINES MARK_A MARK_B [STEP]
//
// Runs in a folder with sprite.png when SPRITES > 0. Prints "FRAME k" (and
// flushes) at the start of the frame loop's iteration k, when k frames have
// been presented, for k = MARK_A, MARK_A + STEP, ... up to MARK_B (STEP is
// MARK_B - MARK_A when not given), and after MARK_B's "PERIODS n mean sd
// max" (milliseconds): the periods of the frames between MARK_A and MARK_B as
// raylib measured them, their mean, standard deviation and largest distance
// from the mean (bench/workload/host/idle.lua prints the same); ends on the
// exit key.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <raylib.h>

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fputs("usage: bare_raylib SPRITES RECTS LINES MARK_A MARK_B [STEP]\n", stderr);
        return 2;
    }
    const int sprites = std::atoi(argv[1]);
    const int rects = std::atoi(argv[2]);
    const int lines = std::atoi(argv[3]);
    const long mark_a = std::atol(argv[4]);
    const long mark_b = std::atol(argv[5]);
    const long given = argc == 7 ? std::atol(argv[6]) : mark_b - mark_a;
    const long step = given > 0 ? given : 1;
    // Line-buffered like the host's output, so markers keep their order
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

    // The host's start-up: App's constructor
    SetTraceLogLevel(LOG_INFO);
    InitWindow(800, 600, "TEST");
    if (!IsWindowReady())
        return 1;
    SetTargetFPS(60);
    InitAudioDevice();

    // The workload script's tables, its _Init and its draw colours
    std::vector<Vector2> sprite_at, rect_at, text_at;
    std::vector<std::string> texts;
    for (int i = 0; i < sprites; ++i)
        sprite_at.push_back({static_cast<float>(i * 37 % 784), static_cast<float>(i * 53 % 584)});
    for (int i = 0; i < rects; ++i)
        rect_at.push_back({static_cast<float>(i * 41 % 784), static_cast<float>(i * 29 % 584)});
    for (int j = 0; j < lines; ++j) {
        char text[64];
        std::snprintf(text, sizeof text, "line %03d: the quick brown fox jumps", j);
        texts.emplace_back(text);
        text_at.push_back({static_cast<float>(j * 13 % 400), static_cast<float>(j * 6 % 580)});
    }
    Texture sprite{};
    if (sprites > 0)
        sprite = LoadTexture("sprite.png");
    const Color white{255, 255, 255, 255}, rust{200, 80, 40, 255}, ink{20, 20, 20, 255};
    std::vector<double> periods;
    periods.reserve(mark_b > mark_a ? static_cast<size_t>(mark_b - mark_a) : 0);

    for (long k = 0; !WindowShouldClose(); ++k) {
        const float dt = GetFrameTime();
        if (k > mark_a && k <= mark_b)
            periods.push_back(dt * 1000.0);
        if (k >= mark_a && k <= mark_b && (k - mark_a) % step == 0)
            std::printf("FRAME %ld\n", k);
        if (k == mark_b && !periods.empty()) {
            double sum = 0.0, sq = 0.0, far = 0.0;
            for (double p : periods)
                sum += p;
            const double mean = sum / static_cast<double>(periods.size());
            for (double p : periods) {
                sq += (p - mean) * (p - mean);
                far = std::fmax(far, std::fabs(p - mean));
            }
            std::printf("PERIODS %zu %.4f %.4f %.4f\n", periods.size(), mean,
                        std::sqrt(sq / static_cast<double>(periods.size())), far);
        }
        BeginDrawing();
        ClearBackground(Color{130, 130, 130, 255});
        for (const Vector2& p : sprite_at)
            DrawTextureEx(sprite, p, 0.0f, 1.0f, white);
        for (const Vector2& p : rect_at)
            DrawRectanglePro(Rectangle{p.x, p.y, 8.0f, 8.0f}, Vector2{0.0f, 0.0f}, 0.0f, rust);
        for (int j = 0; j < lines; ++j)
            DrawText(texts[j].c_str(), static_cast<int>(text_at[j].x),
                     static_cast<int>(text_at[j].y), 20, ink);
        EndDrawing();
    }

    // The host's teardown: the cache, then App's destructor
    if (sprites > 0)
        UnloadTexture(sprite);
    CloseAudioDevice();
    CloseWindow();
    return 0;
}
