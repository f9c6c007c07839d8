// A scripted stand-in for the launcher window's bridge, installed before the page's own scripts.
// Each launcher command answers from a script of replies; a command scripted as "hold" waits until
// the test settles it, so the test decides the order in which replies arrive.

/** Runs inside the page (serialised by addInitScript); keep it free of outside references. */
function installFakeShell(script) {
  const replies = { ...script.replies };
  const calls = [];
  const held = [];
  let nextListener = 1;

  const settle = (entry, reply) => {
    if ("error" in reply) entry.reject(reply.error);
    else entry.resolve(JSON.stringify(reply.value ?? null));
  };

  window.__fake = {
    calls,
    held,
    count: (cmd) => calls.filter((call) => call.cmd === cmd).length,
    script: (cmd, reply) => {
      replies[cmd] = reply;
    },
    /** Settles the oldest held call of a command; false when none is held. */
    release: (cmd, reply) => {
      const index = held.findIndex((entry) => entry.cmd === cmd);
      if (index < 0) return false;
      const [entry] = held.splice(index, 1);
      settle(entry, reply);
      return true;
    },
    emit: (name, payload) => window.__ZELKU_SHELL__.emit?.(name, payload),
  };

  window.__ZELKU_SHELL__ = {
    ipc(message) {
      const { cmd, args } = JSON.parse(message);
      calls.push({ cmd, args });
      if (cmd === "event.listen") return Promise.resolve(JSON.stringify(nextListener++));
      if (cmd.includes(".")) return Promise.resolve("null");
      const reply = replies[cmd] ?? { error: `no scripted reply for ${cmd}` };
      return new Promise((resolve, reject) => {
        const entry = { cmd, resolve, reject };
        if (reply === "hold") held.push(entry);
        else settle(entry, reply);
      });
    },
  };
}

export const installedStatus = (change = {}) => ({
  installed: "1.3.0",
  installPath: "/home/player/.local/share/games.myrrowzelku.launcher/library",
  configured: true,
  platform: "linux-x86_64",
  running: false,
  ...change,
});

export const freshStatus = (change = {}) => installedStatus({ installed: null, ...change });

export const releaseCheck = (change = {}) => ({
  version: "1.4.0",
  sequence: 14,
  notes: null,
  totalBytes: 2_900_000_000,
  downloadBytes: 1_200_000_000,
  updateAvailable: true,
  ...change,
});

/** Default replies of a connected launcher with nothing installed and no launcher update. */
export function defaultReplies(change = {}) {
  return {
    get_status: { value: freshStatus() },
    get_system_languages: { value: ["en-US"] },
    check_release: { value: releaseCheck() },
    check_launcher_update: { value: null },
    get_news: { value: null },
    pause_download: { value: null },
    open_game_link: { value: null },
    ...change,
  };
}

export async function addFakeShell(context, replies) {
  await context.addInitScript(installFakeShell, { replies });
}
