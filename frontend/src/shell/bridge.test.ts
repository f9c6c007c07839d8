import { afterEach, describe, expect, it, vi } from "vitest";
import type { ShellApi } from "./bridge";

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

// The launcher window's injected object: answers by command name, records every message.
function installShell(answer: (call: Call) => unknown): { calls: Call[]; shell: ShellApi } {
  const calls: Call[] = [];
  const shell: ShellApi = {
    ipc: async (message: string) => {
      const call = JSON.parse(message) as Call;
      calls.push(call);
      const reply = answer(call);
      if (reply instanceof Error || typeof reply === "string") throw reply;
      return JSON.stringify(reply ?? null);
    },
  };
  window.__ZELKU_SHELL__ = shell;
  return { calls, shell };
}

/** The bridge as a freshly started page has it. */
async function loadShellModule() {
  vi.resetModules();
  const bridge = await import("./index");
  bridge.installBridge();
  return bridge;
}

afterEach(() => {
  delete window.__ZELKU_SHELL__;
});

describe("inside the launcher window", () => {
  it("touches nothing of the shell until the page starts", async () => {
    const { shell } = installShell(() => null);
    vi.resetModules();
    const bridge = await import("./index");
    expect(shell.emit).toBeUndefined();
    bridge.installBridge();
    expect(shell.emit).toBeTypeOf("function");
  });

  it("sends each command by name with its arguments and parses the reply", async () => {
    const status = { installed: "1.0.0", installPath: "/lib", configured: true, platform: "linux-x86_64", running: false };
    const release = { version: "1.1.0", sequence: 11, notes: null, totalBytes: 9, downloadBytes: 4, updateAvailable: true };
    const replies: Record<string, unknown> = { get_status: status, install_game: status, check_release: release, get_system_languages: ["de-DE"] };
    const { calls } = installShell(({ cmd }) => replies[cmd] ?? null);
    const bridge = await loadShellModule();
    expect(bridge.isInsideShell).toBe(true);
    expect(await bridge.getStatus()).toEqual(status);
    expect(await bridge.checkRelease()).toEqual({ version: "1.1.0", updateAvailable: true });
    expect(await bridge.getSystemLanguages()).toEqual(["de-DE"]);
    await bridge.launchGame();
    await bridge.launchGame("vulkan");
    await bridge.changeInstallFolder("Choose a parent folder for the game");
    await bridge.installLauncherUpdate("0.2.0");
    await bridge.openGameLink("discord");
    await bridge.installGame();
    await bridge.pauseDownload();
    await bridge.checkLauncherUpdate();
    await bridge.getNews();
    expect(calls).toEqual([
      { cmd: "get_status", args: {} },
      { cmd: "check_release", args: {} },
      { cmd: "get_system_languages", args: {} },
      { cmd: "launch_game", args: { graphicsApi: "automatic" } },
      { cmd: "launch_game", args: { graphicsApi: "vulkan" } },
      { cmd: "change_install_folder", args: { title: "Choose a parent folder for the game" } },
      { cmd: "install_launcher_update", args: { version: "0.2.0" } },
      { cmd: "open_game_link", args: { key: "discord" } },
      { cmd: "install_game", args: {} },
      { cmd: "pause_download", args: {} },
      { cmd: "check_launcher_update", args: {} },
      { cmd: "get_news", args: {} },
    ]);
  });

  const status = { installed: null, installPath: "/lib", configured: true, platform: "linux-x86_64", running: false };
  it.each<[string, string, unknown, string]>([
    ["a status without platform", "get_status", { ...status, platform: undefined }, "platform is not a text"],
    ["a status whose installed version is a number", "install_game", { ...status, installed: 3 }, "installed is neither a text nor null"],
    ["a list instead of a status", "change_install_folder", [status], "the status is not an object"],
    ["a release check without updateAvailable", "check_release", { version: "1.1.0" }, "updateAvailable is not true or false"],
    ["a version number instead of a text", "check_launcher_update", 2, "the reply is neither a text nor null"],
    ["a feed object instead of its text", "get_news", { items: [] }, "the reply is neither a text nor null"],
    ["languages that are not texts", "get_system_languages", [1, 2], "the reply is not a list of texts"],
  ])("rejects %s with a text naming the fault", async (_, cmd, reply, problem) => {
    installShell(() => reply);
    const bridge = await loadShellModule();
    const send: Record<string, () => Promise<unknown>> = {
      get_status: bridge.getStatus,
      install_game: bridge.installGame,
      change_install_folder: () => bridge.changeInstallFolder("Choose"),
      check_release: bridge.checkRelease,
      check_launcher_update: bridge.checkLauncherUpdate,
      get_news: bridge.getNews,
      get_system_languages: bridge.getSystemLanguages,
    };
    await expect(send[cmd]()).rejects.toBe(`The launcher sent an unexpected reply to ${cmd}: ${problem}.`);
  });

  it("rejects with the error text as a string, also when the webview wraps it", async () => {
    installShell(({ cmd }) =>
      cmd === "install_game" ? "Download paused. Verified chunks are saved; choose Resume to continue." : new Error("Another operation is already running."),
    );
    const bridge = await loadShellModule();
    await expect(bridge.installGame()).rejects.toBe("Download paused. Verified chunks are saved; choose Resume to continue.");
    await expect(bridge.launchGame()).rejects.toBe("Another operation is already running.");
  });

  it("rejects an unreadable reply with a text", async () => {
    window.__ZELKU_SHELL__ = { ipc: async () => "{not json" };
    const bridge = await loadShellModule();
    await expect(bridge.checkRelease()).rejects.toMatch(/^The launcher sent an unreadable reply to check_release: /);
  });

  it("delivers well-formed events to subscribers until they unsubscribe", async () => {
    const { calls, shell } = installShell(({ cmd }) => (cmd === "event.listen" ? 7 : null));
    const bridge = await loadShellModule();
    const received: unknown[] = [];
    const stop = await bridge.listenEvent(bridge.INSTALL_PROGRESS_EVENT, bridge.readInstallProgress, (payload) => received.push(payload));
    shell.emit!("install-progress", { phase: "installing", completed: 5, total: 10, downloaded: 5, reused: 0, message: "" });
    shell.emit!("install-progress", { phase: "installing", completed: "5", total: 10 });
    shell.emit!("install-progress", { phase: "checking" });
    shell.emit!("launcher-update-progress", { downloaded: 1, installing: false, total: null });
    stop();
    stop();
    shell.emit!("install-progress", { phase: "complete", completed: 10, total: 10, downloaded: 5, reused: 5 });
    await Promise.resolve();
    expect(received).toEqual([
      { phase: "installing", completed: 5, total: 10, downloaded: 5, reused: 0 },
      { phase: "checking", completed: 0, total: 0, downloaded: 0, reused: 0 },
    ]);
    expect(calls).toEqual([
      { cmd: "event.listen", args: { event: "install-progress" } },
      { cmd: "event.unlisten", args: { event: "install-progress", eventId: 7 } },
    ]);
  });

  it("fails the subscription when the shell refuses it", async () => {
    const { shell } = installShell(() => "event.listen not allowed");
    const bridge = await loadShellModule();
    const handler = vi.fn();
    await expect(bridge.listenEvent("install-progress", bridge.readInstallProgress, handler)).rejects.toBe("event.listen not allowed");
    shell.emit!("install-progress", {});
    expect(handler).not.toHaveBeenCalled();
  });

  it("controls the window and hands failures back", async () => {
    const { calls } = installShell(({ cmd }) => (cmd === "window.close" ? "window.close refused" : null));
    const bridge = await loadShellModule();
    await bridge.controlWindow("minimize");
    await bridge.controlWindow("toggleMaximize");
    await expect(bridge.controlWindow("close")).rejects.toBe("window.close refused");
    expect(calls.map(({ cmd }) => cmd)).toEqual(["window.minimize", "window.toggle_maximize", "window.close"]);
  });

  it("moves the window from drag regions but not from controls inside them", async () => {
    const { calls } = installShell(() => null);
    const bridge = await loadShellModule();
    document.body.innerHTML = `<header ${bridge.DRAG_REGION_ATTRIBUTE}><span id="title">t</span><button id="b">x</button></header><main id="m"></main>`;
    const press = (id: string, detail: number, button = 0) =>
      document.getElementById(id)!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, detail, button }));
    press("title", 1);
    press("title", 2);
    press("title", 1, 2);
    press("b", 1);
    press("m", 1);
    await Promise.resolve();
    expect(calls.map(({ cmd }) => cmd)).toEqual(["window.start_dragging", "window.internal_toggle_maximize"]);
    document.body.innerHTML = "";
  });
});

describe("in the browser preview", () => {
  it("answers the preview status and sends nothing", async () => {
    const bridge = await loadShellModule();
    expect(bridge.isInsideShell).toBe(false);
    expect(await bridge.getStatus()).toEqual({
      installed: null,
      installPath: "The desktop app chooses a writable folder in your user account.",
      configured: false,
      platform: "Browser preview",
      running: false,
    });
    await expect(bridge.checkRelease()).rejects.toBe("The launcher is not connected in the browser preview.");
    await expect(bridge.controlWindow("close")).resolves.toBeUndefined();
    const handler = vi.fn();
    const stop = await bridge.listenEvent("install-progress", bridge.readInstallProgress, handler);
    stop();
    expect(handler).not.toHaveBeenCalled();
  });

  it("opens a configured link in a new tab without opener or referrer", async () => {
    const bridge = await loadShellModule();
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await bridge.openGameLink("website");
    const { gameLinkUrl } = await import("../config/launcherConfig");
    expect(open).toHaveBeenCalledWith(gameLinkUrl("website"), "_blank", "noopener,noreferrer");
    expect(open).toHaveBeenCalledTimes(1);
  });
});
