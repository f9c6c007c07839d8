export {
  DRAG_REGION_ATTRIBUTE,
  controlWindow,
  dragRegion,
  installBridge,
  invokeCommand,
  isInsideShell,
  listenEvent,
  rejectionText,
} from "./bridge";
export {
  changeInstallFolder,
  checkLauncherUpdate,
  checkRelease,
  getNews,
  getStatus,
  getSystemLanguages,
  installGame,
  installLauncherUpdate,
  launchGame,
  openGameLink,
  pauseDownload,
  previewStatus,
} from "./commands";
export { readInstallProgress, readLauncherUpdateProgress, type Reader } from "./replyShapes";
export * from "./types";
