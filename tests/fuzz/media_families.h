// The loader fuzzer's families and the extensions of each, in the order an
// input's selector byte picks them (tests/fuzz/make_media_corpus.py writes
// its seeds in the same order). The unit tests of the media checks read the
// stored inputs through the same list.
#pragma once

namespace media_families {

struct Family {
    const char* name;
    const char* const* extensions;
    int extension_count;
};

// Every extension raylib 6.0 reads in its default configuration
inline constexpr const char* image_ext[] = {".png", ".bmp", ".gif", ".qoi", ".dds"};
inline constexpr const char* font_ext[] = {".ttf", ".otf"};
inline constexpr const char* model_ext[] = {".obj", ".iqm", ".gltf", ".glb", ".vox", ".m3d"};
inline constexpr const char* audio_ext[] = {".wav", ".ogg", ".mp3", ".qoa", ".xm", ".mod"};

template <class T, int N> constexpr int count(const T (&)[N]) {
    return N;
}

inline constexpr Family all[] = {
    {"images", image_ext, count(image_ext)},
    {"fonts", font_ext, count(font_ext)},
    {"models", model_ext, count(model_ext)},
    {"audio", audio_ext, count(audio_ext)},
};

// The extension an input's first byte picks in `family`
inline const char* ExtensionOf(const Family& family, unsigned char selector) {
    return family.extensions[(selector >> 2) % family.extension_count];
}

} // namespace media_families
