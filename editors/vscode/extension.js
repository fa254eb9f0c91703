// The luahost debugger in VS Code: the game itself is the debug adapter (a
// server of the Debug Adapter Protocol on 127.0.0.1). "attach" connects to a
// game started with LUAHOST_DEBUG=PORT; "launch" starts the game with a port
// the system picks, waiting for the editor before _Init, and connects.
const vscode = require("vscode");
const childProcess = require("child_process");

const launched = new Map(); // session id -> the game's process

function startGame(config) {
  const folder = vscode.workspace.workspaceFolders && vscode.workspace.workspaceFolders[0];
  const cwd = config.cwd || (folder && folder.uri.fsPath) || process.cwd();
  const env = Object.assign({}, process.env, config.env || {}, {
    LUAHOST_DEBUG: "0",
    LUAHOST_DEBUG_WAIT: "1",
  });
  const game = childProcess.spawn(config.program || "luahost", [], {
    cwd,
    env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  return new Promise((resolve, reject) => {
    let said = "";
    game.stderr.on("data", (chunk) => {
      said += chunk.toString();
      const m = /\[debug\] listening on 127\.0\.0\.1:(\d+)/.exec(said);
      if (m) resolve({ game, port: Number(m[1]) });
    });
    game.once("error", reject);
    game.once("exit", (code) =>
      reject(new Error(`luahost ended (status ${code}) before it listened:\n${said}`))
    );
  });
}

function activate(context) {
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory("luahost", {
      async createDebugAdapterDescriptor(session) {
        const config = session.configuration;
        if (config.request === "attach")
          return new vscode.DebugAdapterServer(config.port || 4711, "127.0.0.1");
        const { game, port } = await startGame(config);
        launched.set(session.id, game);
        return new vscode.DebugAdapterServer(port, "127.0.0.1");
      },
    }),
    vscode.debug.onDidTerminateDebugSession((session) => {
      const game = launched.get(session.id);
      launched.delete(session.id);
      if (game && game.exitCode === null) game.kill();
    })
  );
}

function deactivate() {
  for (const game of launched.values()) if (game.exitCode === null) game.kill();
}

module.exports = { activate, deactivate };
