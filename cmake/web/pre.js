// Runs at the start of the engine's JavaScript (emcc --pre-js), so that it is
// minified with it. Before main: the game's folder, which the page's
// game.data.js packs as /games/<game> (the page names <game> in
// Module.luahostGame), becomes the working directory, and /data, where the
// game saves, is a file system kept in the browser's IndexedDB, read back
// before the game starts (the host writes it back after each save).
Module["preRun"] = [function () {
  var folder = "/games/" + Module["luahostGame"];
  var warn = Module["luahostWarn"] || err;
  FS.mkdirTree(folder);
  FS.chdir(folder);
  FS.mkdir("/data");
  try {
    FS.mount(IDBFS, {}, "/data");
  } catch (e) {
    warn("Saved data is kept for this page only: " + e);
    return;
  }
  addRunDependency("saved data");
  FS.syncfs(true, function (e) {
    if (e) warn("Saved data could not be read back (" + e + "); the game starts without it");
    removeRunDependency("saved data");
  });
}].concat(Module["preRun"] || []);
