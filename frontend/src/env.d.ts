/// <reference types="vite/client" />

declare module "virtual:launcher-config" {
  const document: import("./config/launcherConfig").LauncherConfig;
  export default document;
}

declare module "virtual:zelku-logo" {
  const url: string;
  export default url;
}
