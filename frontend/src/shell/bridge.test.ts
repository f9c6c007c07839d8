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

async function loadShellModule() {
  vi.resetModules();
  return import("./index");
}

afterEach(() => {
  delete window.__ZELKU_SHELL__;
});

describe("inside the launcher window", () => {
  it("sends each command by name with its arguments and parses the reply", async () => {
    const status = { installed: "1.0.0", installPath: "/lib", configured: true, platform: "linux-x86_64", running: false };
    const { calls } = installShell(({ cmd }) => (cmd === "get_status" || cmd === "install_game" ? status : null));
    const bridge = await loadShellModule();
    expect(bridge.isInsideShell).toBe(true);
    expect(await bridge.getStatus()).toEqual(status);
    await bridge.launchGame();
    await bridge.launchGame("vulkan");
    await bridge.changeInstallFolder("Choose a parent folder for the game");
    await bridge.installLauncherUpdate("0.2.0");
    await bridge.openGameLink("discord");
    await bridge.checkRelease();
    await bridge.installGame();
    await bridge.pauseDownload();
    await bridge.checkLauncherUpdate();
    await bridge.getNews();
    await bridge.getSystemLanguages();
    expect(calls).toEqual([
      { cmd: "get_status", args: {} },
      { cmd: "launch_game", args: { graphicsApi: "automatic" } },
      { cmd: "launch_game", args: { graphicsApi: "vulkan" } },
      { cmd: "change_install_folder", args: { title: "Choose a parent folder for the game" } },
      { cmd: "install_launcher_update", args: { version: "0.2.0" } },
      { cmd: "open_game_link", args: { key: "discord" } },
      { cmd: "check_release", args: {} },
      { cmd: "install_game", args: {} },
      { cmd: "pause_download", args: {} },
      { cmd: "check_launcher_update", args: {} },
      { cmd: "get_news", args: {} },
      { cmd: "get_system_languages", args: {} },
    ]);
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

  it("delivers events to subscribers until they unsubscribe", async () => {
    const { calls, shell } = installShell(({ cmd }) => (cmd === "event.listen" ? 7 : null));
    const bridge = await loadShellModule();
    const received: unknown[] = [];
    const stop = await bridge.listenEvent(bridge.INSTALL_PROGRESS_EVENT, (payload) => received.push(payload));
    const progress = { phase: "installing", completed: 5, total: 10, downloaded: 5, reused: 0, message: "" };
    shell.emit!("install-progress", progress);
    shell.emit!("launcher-update-progress", { downloaded: 1, installing: false, total: null });
    stop();
    stop();
    shell.emit!("install-progress", progress);
    await Promise.resolve();
    expect(received).toEqual([progress]);
    expect(calls).toEqual([
      { cmd: "event.listen", args: { event: "install-progress" } },
      { cmd: "event.unlisten", args: { event: "install-progress", eventId: 7 } },
    ]);
  });

  it("fails the subscription when the shell refuses it", async () => {
    const { shell } = installShell(() => "event.listen not allowed");
    const bridge = await loadShellModule();
    const handler = vi.fn();
    await expect(bridge.listenEvent("install-progress", handler)).rejects.toBe("event.listen not allowed");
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
    const stop = await bridge.listenEvent("install-progress", handler);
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
