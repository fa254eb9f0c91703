// The cost of the media checks on loads that succeed: each file is loaded
// with raylib alone and with the check the cache's loader makes first
// (media_check::Admit), the two taking turns, under a hidden window.
//
//   bench_media_load REPS FONT IMAGE MODEL WAVE MUSIC [CFF-FONT]
//
// CFF-FONT is an OpenType font with CFF outlines, measured in a row of its own.
// Prints one JSON object: per kind, the nanoseconds of each repetition with
// and without the check, and of the check alone within each repetition with
// it. Each repetition loads and unloads the file once.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <raylib.h>

#include "media/admit.h"

namespace {

using Clock = std::chrono::steady_clock;

long long Nanoseconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
}

// One load and unload of `path` by kind, checked first when `check` is set
// (the check's own time added to `*checking`); false when the load failed
bool LoadOnce(char kind, const char* path, bool check, long long* checking = nullptr) {
    if (check) {
        const Clock::time_point t0 = Clock::now();
        const bool admitted = media_check::Admit(path);
        if (checking != nullptr)
            *checking += Nanoseconds(t0, Clock::now());
        if (!admitted)
            return false;
    }
    switch (kind) {
    case 'f': {
        const Font font = LoadFontEx(path, 32, nullptr, 250);
        UnloadFont(font);
        return font.baseSize != 0;
    }
    case 'i': {
        const Image image = LoadImage(path);
        UnloadImage(image);
        return image.data != nullptr;
    }
    case 'w': {
        const Wave wave = LoadWave(path);
        UnloadWave(wave);
        return wave.data != nullptr;
    }
    case 's': {
        const Music music = LoadMusicStream(path);
        UnloadMusicStream(music);
        return music.frameCount > 0;
    }
    default: {
        const Model model = LoadModel(path);
        UnloadModel(model);
        return model.meshCount > 0;
    }
    }
}

void PrintTimes(const std::vector<long long>& times) {
    std::printf("[");
    for (std::size_t i = 0; i < times.size(); ++i)
        std::printf("%s%lld", i ? ", " : "", times[i]);
    std::printf("]");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) {
        std::fputs("usage: bench_media_load REPS FONT IMAGE MODEL WAVE MUSIC [CFF-FONT]\n", stderr);
        return 2;
    }
    const int reps = std::atoi(argv[1]);
    const struct {
        char kind;
        const char* name;
        const char* path;
    } all[] = {{'f', "font", argv[2]},  {'i', "image", argv[3]},
               {'m', "model", argv[4]}, {'w', "wave", argv[5]},
               {'s', "music", argv[6]}, {'f', "font_cff", argc == 8 ? argv[7] : nullptr}};
    const int count = argc == 8 ? 6 : 5;

    SetTraceLogLevel(LOG_NONE);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(64, 64, "bench_media_load");
    // No audio device: a music stream is measured and decoded without one
    if (!IsWindowReady())
        return 1;
    std::printf("{");
    for (int k = 0; k < count; ++k) {
        const auto& file = all[k];
        std::vector<long long> with, without, checks;
        // One load each first: the file in the page cache, raylib's first use behind
        if (!LoadOnce(file.kind, file.path, true) || !LoadOnce(file.kind, file.path, false)) {
            std::fprintf(stderr, "bench_media_load: %s does not load\n", file.path);
            return 1;
        }
        for (int r = 0; r < reps; ++r) {
            for (const bool check : {r % 2 == 0, r % 2 != 0}) {
                long long checking = 0;
                const Clock::time_point t0 = Clock::now();
                LoadOnce(file.kind, file.path, check, &checking);
                (check ? with : without).push_back(Nanoseconds(t0, Clock::now()));
                if (check)
                    checks.push_back(checking);
            }
        }
        std::printf("%s\"%s\": {\"with_ns\": ", k == 0 ? "" : ", ", file.name);
        PrintTimes(with);
        std::printf(", \"without_ns\": ");
        PrintTimes(without);
        std::printf(", \"check_ns\": ");
        PrintTimes(checks);
        std::printf("}");
    }
    std::printf("}\n");
    CloseWindow();
    return 0;
}
