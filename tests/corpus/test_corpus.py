"""The corpus run's bookkeeping, with a loader that plays each outcome by the
file's name: which files are tried, how an answer, a fault and a hang are
told apart (and the next file still goes through), and how the table counts
them. The real loader and corpus are scripts/corpus.sh's."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402

# Answers by the file's name: what the host says in "host" mode, what
# raylib says in "raylib" mode; "crash" faults as a sanitizer does, "hang"
# never answers
FAKE_LOADER = r'''#!/usr/bin/env python3
import os, sys, time
mode = sys.argv[1]
print("ready", flush=True)
for line in sys.stdin:
    name = os.path.basename(line.strip()).split(".")[0]
    outcome = name.split("-")[0 if mode == "host" else 1]
    if outcome == "crash":
        sys.stderr.write("==1==ERROR: AddressSanitizer: heap-buffer-overflow\n"
                         "SUMMARY: AddressSanitizer: heap-buffer-overflow reader.c:12 in read\n")
        sys.exit(1)
    if outcome == "hang":
        time.sleep(3600)
    if outcome == "slow":
        # slower than the limit the first time only: the marker file says
        # whether it was tried before
        marker = line.strip() + ".tried"
        if not os.path.exists(marker):
            open(marker, "w").close()
            time.sleep(3600)
        outcome = "loaded"
    answers = {"loaded": "admitted loaded", "failed": "admitted failed",
               "refused": "refused SomeCheck", "ok": "loaded", "no": "failed"}
    print("= " + answers[outcome], flush=True)
'''


class CorpusRun(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="luahost-corpus-test-")
        self.files = os.path.join(self.dir.name, "files")
        self.loader = os.path.join(self.dir.name, "loader")
        with open(self.loader, "w") as out:
            out.write(FAKE_LOADER)
        os.chmod(self.loader, 0o755)

    def tearDown(self):
        self.dir.cleanup()

    def put(self, package, *names):
        for name in names:
            path = os.path.join(self.files, package, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()

    def run_corpus(self, timeout=5):
        args = type("Args", (), {"files": self.files, "loader": self.loader,
                                 "timeout": timeout})
        return {os.path.basename(r["file"]): r for r in corpus.run(args)}

    def test_files_tried(self):
        # Media extensions only, in any case; at most PER_PACKAGE of one
        # extension from one package, spread over its names
        self.put("game", "a.PNG", "notes.txt", "model.mtl", "song.mod")
        many = [f"img{i:03}.png" for i in range(corpus.PER_PACKAGE * 2)]
        self.put("images", *many)
        tried = corpus.corpus_files(self.files)
        self.assertIn(("game", os.path.join("game", "a.PNG")), tried)
        self.assertIn(("game", os.path.join("game", "song.mod")), tried)
        self.assertEqual(len([p for p in tried if p[0] == "game"]), 2)
        images = [os.path.basename(p) for k, p in tried if k == "images"]
        self.assertEqual(images, many[::2])

    def test_a_slow_file_is_not_a_hang(self):
        # Slower than the limit once, within the host's patience: loaded
        self.put("p", "slow-x.ogg")
        rows = self.run_corpus(timeout=1)
        self.assertEqual(rows["slow-x.ogg"]["host"], "loaded")

    def test_outcomes_and_table(self):
        self.put("p", "loaded-x.png", "failed-x.png", "refused-ok.png", "refused-no.png",
                 "refused-crash.png", "refused-hang.ttf", "crash-x.png", "hang-x.ttf",
                 "loaded-y.ttf")
        rows = self.run_corpus(timeout=2)
        verdict = {name: (r["host"], r["raylib"]) for name, r in rows.items()}
        self.assertEqual(verdict, {
            "loaded-x.png": ("loaded", ""), "failed-x.png": ("failed", ""),
            "refused-ok.png": ("refused", "loaded"), "refused-no.png": ("refused", "failed"),
            "refused-crash.png": ("refused", "crash"), "refused-hang.ttf": ("refused", "hang"),
            "crash-x.png": ("crash", ""), "hang-x.ttf": ("hang", ""),
            # after a fault and a hang, the next file still gets its answer
            "loaded-y.ttf": ("loaded", "")})
        self.assertEqual(rows["refused-ok.png"]["check"], "SomeCheck")
        self.assertEqual(rows["crash-x.png"]["detail"],
                         "SUMMARY: AddressSanitizer: heap-buffer-overflow reader.c:12 in read")
        # Tried, loaded, failed, refused, false refusals, refused with raylib
        # faulting, refused with raylib failing too, crashes, hangs
        by_format = {line.split(" | ")[0][2:]: line for line in corpus.table(rows.values())}
        self.assertEqual(by_format["png"], "| png | 6 | 1 | 1 | 3 | 1 | 1 | 1 | 1 | 0 |")
        self.assertEqual(by_format["ttf"], "| ttf | 3 | 1 | 0 | 1 | 0 | 1 | 0 | 0 | 1 |")
        self.assertIn("raylib reads 3 of them cleanly", corpus.summary(rows.values()))
        self.assertIn("1 of those are refused (33.3%)", corpus.summary(rows.values()))


if __name__ == "__main__":
    unittest.main()
