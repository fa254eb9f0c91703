// The bare raylib program the host is measured against: the raylib calls of
// the host's start-up, frame loop and teardown, with the same arguments as
// the workload script makes through the host (workload/host/main.lua), and
// nothing else.
//
//   bare_raylib [--spin] SPRITES RECTS LINES MARK_A MARK_B [STEP]
//
// --spin waits out each frame as raylib's default build does (asleep for 95%
// of the rest of the frame, then spinning on the clock), which is how the
// host waited before its raylib was built to sleep the whole wait: the idle
// bench's reference for the frame periods' spread and the CPU a frame costs.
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
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <raylib.h>

namespace {

const double frame_seconds = 1.0 / 60.0;

// raylib's default wait (SUPPORT_PARTIALBUSY_WAIT_LOOP): sleeps 95% of the
// time left until `due`, then spins on the clock
void sleep_then_spin(double due) {
    const double left = due - GetTime();
    if (left <= 0.0)
        return;
    const double asleep = left - left * 0.05;
    timespec req{};
    req.tv_sec = static_cast<time_t>(asleep);
    req.tv_nsec = static_cast<long>((asleep - static_cast<double>(req.tv_sec)) * 1e9);
    while (nanosleep(&req, &req) == -1)
        continue;
    while (GetTime() < due) {
    }
}

} // namespace

int main(int argc, char** argv) {
    const bool spin = argc > 1 && std::strcmp(argv[1], "--spin") == 0;
    if (spin) {
        --argc;
        ++argv;
    }
    if (argc != 6 && argc != 7) {
        std::fputs("usage: bare_raylib [--spin] SPRITES RECTS LINES MARK_A MARK_B [STEP]\n",
                   stderr);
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
    // With --spin raylib does not wait: the loop does, as raylib would have,
    // so that GetFrameTime still measures the whole period
    SetTargetFPS(spin ? 0 : 60);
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

    double frame_start = GetTime();
    for (long k = 0; !WindowShouldClose(); ++k) {
        if (spin) {
            sleep_then_spin(frame_start + frame_seconds);
            frame_start = GetTime();
        }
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
