// The eleven launcher commands. Each resolves with the command's reply, checked for the shape the
// page reads, or rejects with its error text; outside the shell only get_status and open_game_link
// have a meaning of their own.
import { gameLinkUrl, type GameLinkKey } from "../config/launcherConfig";
import { invokeCommand, isInsideShell } from "./bridge";
import {
  ignoreReply,
  readGameStatus,
  readGameStatusOrNull,
  readLanguageTags,
  readReleaseCheck,
  readTextOrNull,
} from "./replyShapes";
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
  return invokeCommand("get_status", readGameStatus);
}

export function checkRelease(): Promise<ReleaseCheck> {
  return invokeCommand("check_release", readReleaseCheck);
}

export function installGame(): Promise<GameStatus> {
  return invokeCommand("install_game", readGameStatus);
}

export function pauseDownload(): Promise<void> {
  return invokeCommand("pause_download", ignoreReply);
}

export function launchGame(graphicsApi: GraphicsApi = "automatic"): Promise<void> {
  return invokeCommand("launch_game", ignoreReply, { graphicsApi });
}

/** Resolves with the new status, or null when the user cancelled the folder picker. */
export function changeInstallFolder(title: string): Promise<GameStatus | null> {
  return invokeCommand("change_install_folder", readGameStatusOrNull, { title });
}

/** Resolves with the offered launcher version, or null when the launcher is current. */
export function checkLauncherUpdate(): Promise<string | null> {
  return invokeCommand("check_launcher_update", readTextOrNull);
}

export function installLauncherUpdate(version: string): Promise<void> {
  return invokeCommand("install_launcher_update", ignoreReply, { version });
}

export async function openGameLink(key: GameLinkKey): Promise<void> {
  if (isInsideShell) {
    await invokeCommand("open_game_link", ignoreReply, { key });
    return;
  }
  const url = gameLinkUrl(key);
  if (url !== null) window.open(url, "_blank", "noopener,noreferrer");
}

/** Resolves with the raw news feed text, or null when no feed is configured. */
export function getNews(): Promise<string | null> {
  return invokeCommand("get_news", readTextOrNull);
}

export function getSystemLanguages(): Promise<string[]> {
  return invokeCommand("get_system_languages", readLanguageTags);
}
