// The eleven launcher commands. Each resolves with the command's reply or rejects with its error
// text; outside the shell only get_status and open_game_link have a meaning of their own.
import { gameLinkUrl, type GameLinkKey } from "../config/launcherConfig";
import { invokeCommand, isInsideShell } from "./bridge";
import type { GameStatus, GraphicsApi, ReleaseCheck } from "./types";

/** The status shown in the browser preview, where no launcher core answers. */
export const previewStatus: GameStatus = Object.freeze({
  installed: null,
  installPath: "The desktop app chooses a writable folder in your user account.",
  configured: false,
  platform: "Browser preview",
  running: false,
});

export async function getStatus(): Promise<GameStatus> {
  if (!isInsideShell) return previewStatus;
  return invokeCommand<GameStatus>("get_status");
}

export function checkRelease(): Promise<ReleaseCheck> {
  return invokeCommand<ReleaseCheck>("check_release");
}

export function installGame(): Promise<GameStatus> {
  return invokeCommand<GameStatus>("install_game");
}

export async function pauseDownload(): Promise<void> {
  await invokeCommand<unknown>("pause_download");
}

export async function launchGame(graphicsApi: GraphicsApi = "automatic"): Promise<void> {
  await invokeCommand<unknown>("launch_game", { graphicsApi });
}

/** Resolves with the new status, or null when the user cancelled the folder picker. */
export function changeInstallFolder(title: string): Promise<GameStatus | null> {
  return invokeCommand<GameStatus | null>("change_install_folder", { title });
}

/** Resolves with the offered launcher version, or null when the launcher is current. */
export function checkLauncherUpdate(): Promise<string | null> {
  return invokeCommand<string | null>("check_launcher_update");
}

export async function installLauncherUpdate(version: string): Promise<void> {
  await invokeCommand<unknown>("install_launcher_update", { version });
}

export async function openGameLink(key: GameLinkKey): Promise<void> {
  if (isInsideShell) {
    await invokeCommand<unknown>("open_game_link", { key });
    return;
  }
  const url = gameLinkUrl(key);
  if (url !== null) window.open(url, "_blank", "noopener,noreferrer");
}

/** Resolves with the raw news feed text, or null when no feed is configured. */
export function getNews(): Promise<string | null> {
  return invokeCommand<string | null>("get_news");
}

export function getSystemLanguages(): Promise<string[]> {
  return invokeCommand<string[]>("get_system_languages");
}
