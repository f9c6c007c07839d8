// Replies and event payloads of the native core: the members the page reads (replyShapes.ts checks
// them on arrival).

export interface GameStatus {
  installed: string | null;
  installPath: string;
  configured: boolean;
  platform: string;
  running: boolean;
}

export interface ReleaseCheck {
  version: string;
  updateAvailable: boolean;
}

export interface InstallProgress {
  /** "checking", "installing", "complete" or "moving"; a phase the page does not know reads as work in progress. */
  phase: string;
  completed: number;
  total: number;
  downloaded: number;
  reused: number;
}

export interface LauncherUpdateProgress {
  downloaded: number;
  installing: boolean;
}

export type GraphicsApi = "automatic" | "vulkan" | "dx11" | "dx12";

export type WindowAction = "minimize" | "toggleMaximize" | "close";

export const INSTALL_PROGRESS_EVENT = "install-progress";
export const LAUNCHER_UPDATE_PROGRESS_EVENT = "launcher-update-progress";
