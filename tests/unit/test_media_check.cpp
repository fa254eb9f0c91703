// The media checks on a file's bytes in memory, without a window: the loader
// fuzzer's seeds are admitted, its regressions refused, and each format's
// limits hold on both sides (a file that exactly fits against one a byte
// short, the largest count taken against one more).
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/admit.h"
#include "media/audio.h"
#include "media/files.h"
#include "media_families.h"

namespace {

namespace fs = std::filesystem;
using File = std::vector<unsigned char>;

File Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return File(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const File& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

File Text(const std::string& text) {
    return File(text.begin(), text.end());
}

// A stored fuzzer input: the extension its selector byte picks, and the file
struct Input {
    std::string name, extension;
    File bytes;
};

std::vector<Input> InputsOf(const char* folder) {
    std::vector<Input> inputs;
    for (const media_families::Family& family : media_families::all) {
        const fs::path dir = fs::path(LUAHOST_SOURCE_DIR) / "tests/fuzz" / folder / family.name;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            File bytes = Read(entry.path());
            if (bytes.empty())
                continue;
            const std::string extension = media_families::ExtensionOf(family, bytes[0]);
            bytes.erase(bytes.begin());
            inputs.push_back({std::string(family.name) + "/" + entry.path().filename().string(),
                              extension, std::move(bytes)});
        }
    }
    return inputs;
}

// A folder of the test's own: a model's other files are looked for beside
// the path the check is given, and the fuzzer loads each input alone in one
class MediaCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/luahost-media-check-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The check of `bytes` in memory, which must agree with the check of
    // the file read a part at a time. As in the fuzzer, the file is also
    // alone in its folder: a file a model names beside it may be itself
    bool Admits(const File& bytes, const std::string& extension, int font_size = 32) const {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            fs::remove_all(entry.path());
        const fs::path path = dir / ("input" + extension);
        Write(path, bytes);
        const media_check::Bytes view(bytes.data(), bytes.size());
        const bool admitted = media_check::Admit(view, path.c_str(), font_size);
        EXPECT_EQ(media_check::Admit(path.c_str(), font_size), admitted)
            << "the file read from disk, as " << extension;
        return admitted;
    }

    fs::path dir;
};

TEST_F(MediaCheck, EverySeedIsAdmitted) {
    const std::vector<Input> seeds = InputsOf("media");
    ASSERT_GT(seeds.size(), 40u);
    for (const Input& seed : seeds)
        EXPECT_TRUE(Admits(seed.bytes, seed.extension)) << seed.name << " as " << seed.extension;
}

TEST_F(MediaCheck, EveryRegressionIsRefused) {
    const std::vector<Input> regressions = InputsOf("regressions");
    ASSERT_GT(regressions.size(), 40u);
    for (const Input& input : regressions)
        EXPECT_FALSE(Admits(input.bytes, input.extension))
            << input.name << " as " << input.extension;
}

// A seed's file (without its selector byte), edited
File Seed(const char* name) {
    File bytes = Read(fs::path(LUAHOST_SOURCE_DIR) / "tests/fuzz/media" / name);
    bytes.erase(bytes.begin());
    return bytes;
}

File Cut(File bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

File Grow(File bytes, std::size_t count) {
    bytes.resize(bytes.size() + count);
    return bytes;
}

File Le(File bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
}

File Be(File bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
    return bytes;
}

// Where the table `tag` of a font starts
std::size_t TableAt(const File& font, const char* tag) {
    for (std::size_t entry = 12; entry + 16 <= font.size(); entry += 16)
        if (std::memcmp(&font[entry], tag, 4) == 0)
            return std::size_t{font[entry + 8]} << 24 | std::size_t{font[entry + 9]} << 16 |
                   std::size_t{font[entry + 10]} << 8 | font[entry + 11];
    return 0;
}

// fonts/ttf-cmap12-0 with group `k` of its 32-bit character map (its
// first code, last code, first glyph) set to `group`
File Cmap12(int k, std::uint32_t first, std::uint32_t last, std::uint32_t glyph) {
    File font = Seed("fonts/ttf-cmap12-0");
    // The table's header and one record, the subtable's header of 16 bytes
    const std::size_t group = TableAt(font, "cmap") + 12 + 16 + 12 * static_cast<std::size_t>(k);
    return Be(Be(Be(font, group, first, 4), group + 4, last, 4), group + 8, glyph, 4);
}

// fonts/ttf-0 with its first square ('!', first in the outlines) drawn as
// two contours, the second of its last point alone, on the curve or off it
File LoneLastPoint(bool on_curve) {
    File font = Seed("fonts/ttf-0");
    const std::size_t glyph = TableAt(font, "glyf");
    // Two contours ending at points 2 and 3, no instructions, then the flags
    font = Be(Be(Be(Be(font, glyph, 2, 2), glyph + 10, 2, 2), glyph + 12, 3, 2), glyph + 14, 0, 2);
    return Be(font, glyph + 16, on_curve ? 0x01010101 : 0x01010100, 4);
}

// An OBJ of three vertices and one face with `corners` corners (naming the
// vertices in turn)
File ObjFace(int corners, const std::string& first = "1") {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf " + first;
    for (int i = 1; i < corners; ++i)
        text += " " + std::to_string(i % 3 + 1);
    return Text(text + "\n");
}

// A glTF document whose one buffer holds `data` bytes of the `length` it
// claims, read through an accessor of `count` VEC3 floats
File Gltf(const std::string& uri, int length, int count) {
    return Text(
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(length) +
        R"(,"uri":")" + uri + R"("}],"bufferViews":[{"buffer":0,"byteLength":)" +
        std::to_string(length) +
        R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(count) +
        R"(,"type":"VEC3"}],"meshes":[{"primitives":[{"attributes":)" + R"({"POSITION":0}}]}]})");
}

// A MOD (four channels, its patterns at 1084) with `command` and `parameter`
// in a cell of its first pattern
File Effect(File song, int row, int channel, unsigned char command, unsigned char parameter) {
    const std::size_t at = 1084 + (std::size_t(row) * 4 + std::size_t(channel)) * 4;
    song[at + 2] = command;
    song[at + 3] = parameter;
    return song;
}

// The XM seed with its one instrument given a sample that claims `claimed`
// bytes, `present` of them in the file
File XmSample(std::uint32_t claimed, std::size_t present) {
    File xm = Seed("audio/xm-0");
    xm.resize(60 + 276 + 10); // the header and the pattern, before the instrument
    File instrument(33 + 40 + present);
    instrument = Le(instrument, 0, 33, 4);  // the instrument header's size
    instrument = Le(instrument, 27, 1, 2);  // one sample
    instrument = Le(instrument, 29, 40, 4); // of a 40-byte header
    instrument = Le(instrument, 33, claimed, 4);
    xm.insert(xm.end(), instrument.begin(), instrument.end());
    return xm;
}

// An OBJ that names itself as its material library, with `count`
// materials m0, m1, ...
File Materials(int count) {
    std::string text = "mtllib input.obj\n";
    for (int i = 0; i < count; ++i)
        text += "newmtl m" + std::to_string(i) + "\n";
    return Text(text + "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
}

// A glTF triangle of `attributes`, with a second accessor that has no
// buffer view (its values are all sparse)
File Sparse(const std::string& attributes) {
    return Text(
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36,"uri":"data:application/)"
        R"(octet-stream;base64,)" +
        std::string(48, 'A') +
        R"("}],"bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,)"
        R"("componentType":5126,"count":3,"type":"VEC3"},{"componentType":5126,"count":3,)"
        R"("type":"VEC3","sparse":{"count":1,"indices":{"bufferView":0,"componentType":5125},)"
        R"("values":{"bufferView":0}}}],"meshes":[{"primitives":[{"attributes":{)" +
        attributes + "}}]}]}");
}

struct Row {
    const char* what;
    const char* extension;
    std::function<File()> file;
    bool admitted;
};

// Offsets below are of the seeds' own layout (tests/fuzz/make_media_corpus.py)
const Row rows[] = {
    // Images
    {"BMP pixels fill the file", ".bmp", [] { return Seed("images/bmp-0"); }, true},
    {"BMP pixels a byte short", ".bmp", [] { return Cut(Seed("images/bmp-0"), 1); }, false},
    {"a BMP read as a PNG is still a BMP", ".png", [] { return Cut(Seed("images/bmp-0"), 1); },
     false},
    {"GIF canvas of 8192 x 8192", ".gif",
     [] { return Le(Le(Seed("images/gif-0"), 6, 8192, 2), 8, 8192, 2); }, true},
    {"GIF canvas of 8193 x 8192", ".gif",
     [] { return Le(Le(Seed("images/gif-0"), 6, 8193, 2), 8, 8192, 2); }, false},
    // 82 bytes hold 60 of chunks, at most 62 pixels each
    {"QOI claims as many pixels as its chunks can code", ".qoi",
     [] { return Be(Be(Seed("images/qoi-0"), 4, 62 * 60, 4), 8, 1, 4); }, true},
    {"QOI claims one pixel more", ".qoi",
     [] { return Be(Be(Seed("images/qoi-0"), 4, 62 * 60 + 1, 4), 8, 1, 4); }, false},
    {"QOI header without its channel byte", ".qoi",
     [] {
         return File{'q', 'o', 'i', 'f'};
     },
     false},
    {"DDS pixels fill the file", ".dds", [] { return Seed("images/dds-0"); }, true},
    {"DDS pixels a byte short", ".dds", [] { return Cut(Seed("images/dds-0"), 1); }, false},
    // 4 x 3 pixels: three levels, a third more bytes for the smaller ones
    {"DDS with a full chain of mipmaps", ".dds",
     [] { return Le(Grow(Seed("images/dds-0"), 16), 28, 3, 4); }, true},
    {"DDS with one mipmap level more", ".dds",
     [] { return Le(Grow(Seed("images/dds-0"), 16), 28, 4, 4); }, false},

    // Fonts: the last table (maxp) ends two bytes before the file does
    {"TrueType tables inside the file", ".ttf", [] { return Cut(Seed("fonts/ttf-0"), 2); }, true},
    {"TrueType table a byte short", ".ttf", [] { return Cut(Seed("fonts/ttf-0"), 3); }, false},
    // stb_truetype starts a contour off the curve from the point after it:
    // a contour of one point, last in the outline, is read past its points
    {"TrueType outline's lone last point on the curve", ".ttf", [] { return LoneLastPoint(true); },
     true},
    {"TrueType outline's lone last point off the curve", ".ttf",
     [] { return LoneLastPoint(false); }, false},
    // A 32-bit character map: ' ' .. 'O', 'P' .. '~', and a code raylib does
    // not render. A first glyph of 2^31 or more is undefined in
    // stb_truetype, and refused where it reads one
    {"32-bit map's rendered group of a first glyph of 2^31", ".ttf",
     [] { return Cmap12(1, 80, 126, 0x80000000u); }, false},
    {"32-bit map's unrendered group of a first glyph of 2^31", ".ttf",
     [] { return Cmap12(2, 0x1F600, 0x1F600, 0x80000000u); }, true},
    // Groups that overlap: stb_truetype's binary search meets the second
    // group for '(' (a walk up the groups would meet the first)
    {"32-bit map's groups overlapping", ".ttf", [] { return Cmap12(1, 40, 40, 9); }, true},
    {"32-bit map's groups overlapping, the one searched of a first glyph of 2^31", ".ttf",
     [] { return Cmap12(1, 40, 40, 0x80000000u); }, false},
    // The CFF table comes last, and its last byte ends the local subroutine
    // the glyphs call; its length in the directory (at 24) is made to end a
    // byte early, so that only the charstrings' run reaches the last byte
    {"CFF subroutine ends at the file's end", ".otf",
     [] { return Be(Cut(Seed("fonts/otf-0"), 1), 24, 1210, 4); }, true},
    {"CFF subroutine a byte past it", ".otf",
     [] { return Be(Cut(Seed("fonts/otf-0"), 2), 24, 1210, 4); }, false},

    // Models
    {"OBJ face of 7 corners (15 triangle corners)", ".obj", [] { return ObjFace(7); }, true},
    {"OBJ face of 8 corners (18 triangle corners)", ".obj", [] { return ObjFace(8); }, false},
    {"OBJ face naming the last vertex", ".obj", [] { return ObjFace(3, "3"); }, true},
    {"OBJ face naming one past it", ".obj", [] { return ObjFace(3, "4"); }, false},
    {"OBJ face naming the first vertex from the end", ".obj", [] { return ObjFace(3, "-3"); },
     true},
    {"OBJ face naming one before it", ".obj", [] { return ObjFace(3, "-4"); }, false},
    {"OBJ line of 4094 characters", ".obj",
     [] { return Text("#" + std::string(4093, 'x') + "\n"); }, true},
    {"OBJ line of 4095 characters", ".obj",
     [] { return Text("#" + std::string(4094, 'x') + "\n"); }, false},
    // tinyobj's table of material names (10 slots, doubled when full) finds
    // no free slot for the 35th of these names before it is full, and tries
    // again for ever. The OBJ is its own material library
    {"OBJ library of 34 materials", ".obj", [] { return Materials(34); }, true},
    {"OBJ library whose 35th material tinyobj cannot place", ".obj", [] { return Materials(35); },
     false},
    {"OBJ library material without a name", ".obj",
     [] { return Text("mtllib input.obj\nnewmtl \nv 0 0 0\n"); }, false},
    {"glTF buffer holds its length", ".gltf",
     [] { return Gltf("data:application/octet-stream;base64," + std::string(48, 'A'), 36, 3); },
     true},
    {"glTF buffer a byte short of its length", ".gltf",
     [] { return Gltf("data:application/octet-stream;base64," + std::string(48, 'A'), 37, 3); },
     false},
    {"glTF accessor one element past its view", ".gltf",
     [] { return Gltf("data:application/octet-stream;base64," + std::string(48, 'A'), 36, 4); },
     false},
    // A data URI is read whatever its length
    {"glTF data URI of 2000 digits holds 1500 bytes", ".gltf",
     [] { return Gltf("data:application/octet-stream;base64," + std::string(2000, 'A'), 1500, 3); },
     true},
    {"glTF data URI of 2000 digits a byte short of 1501", ".gltf",
     [] { return Gltf("data:application/octet-stream;base64," + std::string(2000, 'A'), 1501, 3); },
     false},
    // An accessor without a buffer view (a sparse one) is read only when a
    // primitive's attribute
    {"glTF sparse accessor without a view, of no primitive", ".gltf",
     [] { return Sparse(R"("POSITION":0)"); }, true},
    {"glTF primitive attribute without a view", ".gltf",
     [] { return Sparse(R"("POSITION":0,"NORMAL":1)"); }, false},
    {"OBJ line ending after usemtl and its space", ".obj",
     [] { return Text("v 0 0 0\nusemtl \n"); }, true},
    {"OBJ line ending after mtllib and its space", ".obj",
     [] { return Text("v 0 0 0\nmtllib \n"); }, false},
    {"M3D length is the file's", ".m3d", [] { return Seed("models/m3d-0"); }, true},
    {"M3D length a byte past the file", ".m3d",
     [] {
         File m3d = Seed("models/m3d-0");
         return Le(m3d, 4, m3d.size() + 1, 4);
     },
     false},
    // The mesh's vertices (its 12 bytes at 0xa2 + 12) against the file's
    {"IQM mesh of every vertex", ".iqm", [] { return Le(Seed("models/iqm-0"), 0xa2 + 12, 3, 4); },
     true},
    {"IQM mesh of one vertex more", ".iqm",
     [] { return Le(Seed("models/iqm-0"), 0xa2 + 12, 4, 4); }, false},
    {"VOX of 256 cells a side", ".vox", [] { return Le(Seed("models/vox-0"), 0x20, 256, 4); },
     true},
    {"VOX of 257 cells a side", ".vox", [] { return Le(Seed("models/vox-0"), 0x20, 257, 4); },
     false},
    // A side of 2 is rounded to 16 cells
    {"VOX voxel in the last rounded cell", ".vox",
     [] { return Le(Seed("models/vox-0"), 0x3c, 15, 1); }, true},
    {"VOX voxel one cell past it", ".vox", [] { return Le(Seed("models/vox-0"), 0x3c, 16, 1); },
     false},

    // Sounds and songs
    // The comment packet is 96 bytes; its one comment's length is at 0xa2
    {"Ogg comment ends at its packet's end", ".ogg",
     [] { return Le(Seed("audio/ogg-0"), 0xa2, 25, 4); }, true},
    {"Ogg comment a byte past it", ".ogg", [] { return Le(Seed("audio/ogg-0"), 0xa2, 26, 4); },
     false},
    {"QOA of 8 channels", ".qoa", [] { return Le(Seed("audio/qoa-0"), 8, 8, 1); }, true},
    {"QOA of 9 channels", ".qoa", [] { return Le(Seed("audio/qoa-0"), 8, 9, 1); }, false},
    {"XM song of 255 positions", ".xm", [] { return Le(Seed("audio/xm-0"), 64, 255, 2); }, true},
    {"XM song of 256 positions", ".xm", [] { return Le(Seed("audio/xm-0"), 64, 256, 2); }, false},
    {"XM of 255 channels", ".xm", [] { return Le(Seed("audio/xm-0"), 68, 255, 2); }, true},
    {"XM of 256 channels", ".xm", [] { return Le(Seed("audio/xm-0"), 68, 256, 2); }, false},
    {"XM sample of 64 bytes, all in the file", ".xm", [] { return XmSample(64, 64); }, true},
    {"XM sample claiming a byte past the file", ".xm", [] { return XmSample(65, 64); }, false},
    {"MOD song of 128 positions", ".mod", [] { return Le(Seed("audio/mod-0"), 950, 128, 1); },
     true},
    {"MOD song of 129 positions", ".mod", [] { return Le(Seed("audio/mod-0"), 950, 129, 1); },
     false},
    {"MOD position naming pattern 127", ".mod",
     [] { return Le(Seed("audio/mod-0"), 952 + 127, 127, 1); }, true},
    {"MOD position naming pattern 128", ".mod",
     [] { return Le(Seed("audio/mod-0"), 952 + 127, 128, 1); }, false},
    // A song raylib would measure for ever: one that jumps back is cut where
    // it loops (a position is added), one that breaks past its pattern is not
    {"MOD song that jumps back", ".mod", [] { return Effect(Seed("audio/mod-0"), 10, 1, 0xb, 0); },
     true},
    {"MOD song that breaks past its pattern", ".mod",
     [] { return Effect(Seed("audio/mod-0"), 10, 1, 0xd, 0x70); }, false},
    {"MOD song of 127 positions that jumps back", ".mod",
     [] { return Le(Effect(Seed("audio/mod-0"), 10, 1, 0xb, 0), 950, 127, 1); }, true},
    {"MOD song of 128 positions that jumps back (no room for the cut)", ".mod",
     [] { return Le(Effect(Seed("audio/mod-0"), 10, 1, 0xb, 0), 950, 128, 1); }, false},
    {"MOD header a byte short of what jar_mod copies", ".mod",
     [] { return Cut(Seed("audio/mod-0"), Seed("audio/mod-0").size() - 1083); }, false},
};

TEST_F(MediaCheck, EachFormatsLimitsOnBothSides) {
    for (const Row& row : rows)
        EXPECT_EQ(Admits(row.file(), row.extension), row.admitted) << row.what;
}

// The song raylib is handed instead of one that loops: the looping row's
// pattern copied, that row jumping to the last position and breaking to the
// last row of an added silent one, where the song then ends
TEST(MediaSongs, ALoopingSongIsCutWhereItLoops) {
    // Two positions of pattern 0, which jumps back to the first at row 10
    File song = Le(Effect(Seed("audio/mod-0"), 10, 2, 0xb, 0), 950, 2, 1);
    const media_check::Bytes file(song.data(), song.size());
    ASSERT_TRUE(media_check::ModTablesInsideSong(file));
    const media_check::CutSong cut(file);
    ASSERT_TRUE(cut.Cut());
    const File bytes(cut.Data(), cut.Data() + cut.Size());
    constexpr std::size_t pattern = 64 * 4 * 4, patterns = 1084;
    ASSERT_EQ(bytes.size(), song.size() + 2 * pattern);
    // Three positions: the copy (pattern 1), the second as it was, silence
    EXPECT_EQ(std::vector<int>(bytes.begin() + 950, bytes.begin() + 955),
              (std::vector<int>{3, 127, 1, 0, 2}));
    const unsigned char* row = &bytes[patterns + pattern + 10 * 16];
    EXPECT_EQ(std::vector<int>({row[2] & 0xf, row[3], row[6] & 0xf, row[7], row[10] & 0xf}),
              (std::vector<int>{0xb, 1, 0xd, 0x63, 0}));
    for (std::size_t i = 0; i < pattern; ++i)
        ASSERT_EQ(bytes[patterns + 2 * pattern + i], 0) << i;
    // The samples follow the added patterns
    EXPECT_TRUE(std::equal(song.begin() + patterns + pattern, song.end(),
                           bytes.begin() + patterns + 3 * pattern));
    const media_check::Bytes again(bytes.data(), bytes.size());
    EXPECT_TRUE(media_check::ModSongEndsOrLoops(again));
    EXPECT_FALSE(media_check::CutSong(again).Cut()) << "a cut song ends by itself";
}

TEST(MediaFiles, AModelsFolderEndsAtItsLastSeparatorOfEitherKind) {
    const struct {
        const char* path;
        std::size_t folder;
    } cases[] = {{"ship.gltf", 0},
                 {"/ship.gltf", 1},
                 {"models/ship.gltf", 7},
                 {"models\\ship.gltf", 7},
                 {"a/models\\ship.obj", 9},
                 {"a\\models/ship.obj", 9},
                 {"models/", 7},
                 {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(media_check::FolderLength(c.path), c.folder) << c.path;
}

// The files a model names are read from its folder
TEST_F(MediaCheck, FilesBesideAModel) {
    fs::create_directory(dir / "models");
    const File gltf = Gltf("ship.bin", 36, 3);
    const File obj = Text("mtllib ship.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const struct {
        const char* what;
        File beside;
        const char* extension;
        bool admitted;
    } cases[] = {
        {"buffer holds its length", File(36), ".bin", true},
        {"buffer a byte short", File(35), ".bin", false},
        {"material name fits", Text("newmtl hull\nKd 1 1 1\n"), ".mtl", true},
        {"material name of 4096 characters", Text("newmtl " + std::string(4096, 'x') + "\n"),
         ".mtl", false},
        // tinyobj's line reader, given a zero byte, reads to the file's end
        // doubling its buffer at each line
        {"zero byte on the last line", Text(std::string("newmtl hull\nKd 1 1 1\0\n", 22)), ".mtl",
         true},
        {"zero byte with a line after it", Text(std::string("newmtl hull\0\nKd 1 1 1\n", 22)),
         ".mtl", false},
    };
    for (const auto& c : cases) {
        Write(dir / ("models/ship" + std::string(c.extension)), c.beside);
        const File& model = std::string(c.extension) == ".bin" ? gltf : obj;
        const media_check::Bytes view(model.data(), model.size());
        const fs::path path =
            dir / (std::string(c.extension) == ".bin" ? "models/ship.gltf" : "models/ship.obj");
        EXPECT_EQ(media_check::Admit(view, path.c_str()), c.admitted) << c.what;
    }
}

} // namespace
