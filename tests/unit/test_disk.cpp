// The disk's answers (files/disk.h) and the fingerprint built on them,
// against real folders.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "files/disk.h"
#include "host.h"
#include "play/fingerprint.h"

namespace fs = std::filesystem;

namespace {

// Writes by explicit size and in binary mode, so zero bytes arrive unchanged. ASSERT_NE needs a
// function returning void, and on failure it leaves only this helper: the calling test goes on.
void put(const fs::path& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

class Disk : public ::testing::Test {
  protected:
    void SetUp() override {
        root = OwnTempDir("luahost_disk");
        // Clears what an interrupted run may have left, since extra files would change the
        // fingerprints and the listings.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // A game's folder with each kind of entry the fingerprint takes or
    // leaves out
    fs::path Game() {
        const fs::path g = root / "game";
        // `create_directory` makes one level at a time, so the order counts: "" makes the game's
        // folder itself, and "/assets" must come before the folders inside it.
        for (const char* d : {"", "/assets", "/assets/sub", "/assets/.cache", "/.git", "/tests"})
            fs::create_directory(g.string() + d);
        put(g / "main.lua", "print(1)\n");
        // The length is given because the text holds a zero byte; without it the string would end
        // after "PNG".
        put(g / "assets/ship.png", std::string("\x89PNG\0\1\2", 7));
        put(g / "assets/sub/deep.txt", "deep");
        put(g / "assets/screenshot000.png", "a picture of the game's own");
        put(g / "\xc3\xbcn\xc3\xaf.txt", "non-ASCII");
        put(g / "screenshot001.png", "raylib's");
        put(g / "screenrec002.gif", "raylib's");
        put(g / ".hidden", "x");
        put(g / ".git/config", "x");
        put(g / "assets/.cache/a", "x");
        put(g / "tests/a.rec", "x");
        put(g / "run.rec", "recording");
        // A relative target is resolved from the folder that holds the link, so this points at the
        // game's main.lua wherever the test runs.
        fs::create_symlink("main.lua", g / "link.lua");
        fs::create_symlink("assets", g / "linked");
        return g;
    }
    fs::path root;
};

TEST_F(Disk, TheFingerprintOfAGameStaysWhatRecordingsHold) {
    // Recordings keep the fingerprint: these are the values an earlier
    // build gave for this folder (a link to a file counts as the file, a
    // link to a folder is not followed)
    const fs::path g = Game();
    // Kept as a named string so that the pointers taken from it below stay valid for the whole
    // test.
    const std::string rec = (g / "run.rec").string();
    // The list names files to leave out, here the recording itself; a null entry names none. With
    // run.rec counted, as in the next check, the value is a different one.
    EXPECT_EQ(play::fingerprint(g.c_str(), {rec.c_str(), nullptr}), 0xa6fddb6e21711688u);
    EXPECT_EQ(play::fingerprint(g.c_str(), {nullptr}), 0xae6598d171b16ac3u);
    // What it leaves out changes nothing; a byte of a file, a new file or a
    // renamed one change it
    put(g / "screenshot003.png", "x");
    put(g / "tests/b.out", "x");
    put(g / "assets/.cache/b", "x");
    EXPECT_EQ(play::fingerprint(g.c_str(), {rec.c_str(), nullptr}), 0xa6fddb6e21711688u);
    // The size stays the same and one letter changes its case, so the content itself must be part
    // of the fingerprint.
    put(g / "assets/sub/deep.txt", "deeP");
    EXPECT_NE(play::fingerprint(g.c_str(), {rec.c_str(), nullptr}), 0xa6fddb6e21711688u);
    // Each change is undone before the next, so that every check below sees one difference from
    // the original folder.
    put(g / "assets/sub/deep.txt", "deep");
    // An empty file adds no content, so it is its name that must change the value.
    put(g / "assets/more.txt", "");
    EXPECT_NE(play::fingerprint(g.c_str(), {rec.c_str(), nullptr}), 0xa6fddb6e21711688u);
    fs::remove(g / "assets/more.txt");
    fs::rename(g / "main.lua", g / "main2.lua");
    EXPECT_NE(play::fingerprint(g.c_str(), {rec.c_str(), nullptr}), 0xa6fddb6e21711688u);
    fs::rename(g / "main2.lua", g / "main.lua");
    // The folder is back to its first content, but deep.txt has been written anew since. The same
    // value shows that file dates play no part.
    EXPECT_EQ(play::fingerprint(g.c_str(), {rec.c_str(), nullptr}), 0xa6fddb6e21711688u);
    // A folder that is not there gives 0
    EXPECT_EQ(play::fingerprint((root / "none").c_str(), {nullptr}), 0u);
}

TEST_F(Disk, WhatIsThereAndWhetherTwoNamesAreOneFile) {
    const fs::path file = root / "\xc3\xa9t\xc3\xa9.rec", other = root / "other.rec";
    put(file, "a");
    // The same content as `file`, so that equal content cannot pass for being the same file.
    put(other, "a");
    fs::create_hard_link(file, root / "hard.rec");
    fs::create_symlink(file, root / "soft.rec");
    // Opening a pipe for reading blocks until a writer comes, and none does here, so the check has
    // to answer without waiting on such an open.
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        bool not_regular;
    };
    // The answer is about something that exists and is not a regular file, so a missing path gives
    // false. A link is judged by its target: soft.rec counts as regular.
    for (const Case& c : std::vector<Case>{{file, false},
                                           {root / "soft.rec", false},
                                           {root / "none", false},
                                           {root, true},
                                           {root / "pipe", true},
                                           {"/dev/null", true}})
        EXPECT_EQ(files::exists_not_regular(c.path.c_str()), c.not_regular) << c.path;
    struct Pair {
        fs::path a, b;
        bool same;
    };
    // Joining paths does not normalise them, so the "." stays in the text and the two spellings
    // really differ.
    const std::string spelt = (root / "." / file.filename()).string();
    // Two names are one file when they lead to the same existing file, by another spelling, a hard
    // link or a symbolic link. A missing path is not the same file even as itself.
    for (const Pair& p : std::vector<Pair>{{file, file, true},
                                           {file, spelt, true},
                                           {file, root / "hard.rec", true},
                                           {root / "soft.rec", file, true},
                                           {file, other, false},
                                           {root / "none", root / "none", false},
                                           {file, root / "none", false}})
        EXPECT_EQ(files::same_file(p.a.c_str(), p.b.c_str()), p.same) << p.a << " " << p.b;
}

TEST_F(Disk, FoldersAreMadeDownToTheLastAndAFileInTheWayIsAnAnswer) {
    const std::string base = root.string();
    struct Case {
        std::string folder;
        bool made;
    };
    put(root / "file", "x");
    // The first folder is asked for twice: one that already exists counts as made. Doubled and
    // trailing slashes are accepted, while a regular file at the end or in the middle of the path
    // gives false.
    for (const Case& c : std::vector<Case>{{base + "/a/b/\xc3\xa7/", true},
                                           {base + "/a/b/\xc3\xa7/", true},
                                           {base + "//x//y", true},
                                           {base + "/file", false},
                                           {base + "/file/under/", false}}) {
        EXPECT_EQ(files::make_folders(c.folder), c.made) << c.folder;
        EXPECT_EQ(fs::is_directory(c.folder), c.made) << c.folder;
    }
    // Listing: each entry once, a folder (not a link to one) and a regular
    // file (links followed) told apart
    std::vector<files::FolderEntry> entries;
    ASSERT_EQ(files::list_folder(base + "/a/b", entries), files::Listing::read);
    // One entry also means that "." and ".." are not listed.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "\xc3\xa7");
    EXPECT_TRUE(entries[0].folder);
    // The folders "a" and "x" were made by the cases above, so this part depends on them having
    // run.
    fs::create_symlink(root / "a", root / "x" / "to_a");
    fs::create_symlink(root / "file", root / "x" / "to_file");
    entries.clear();
    ASSERT_EQ(files::list_folder(base + "/x/", entries), files::Listing::read);
    ASSERT_EQ(entries.size(), 3u);
    // Goes by name, as the order of the entries is not relied on. The folder "y" is the one marked
    // as a folder, to_file counts as a file through its link, and to_a, a link to a folder, is
    // neither.
    for (const files::FolderEntry& e : entries) {
        EXPECT_EQ(e.folder, e.name == "y") << e.name;
        EXPECT_EQ(e.file, e.name == "to_file") << e.name;
    }
    EXPECT_EQ(files::list_folder(base + "/none", entries), files::Listing::failed);
}

} // namespace
