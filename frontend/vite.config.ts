import path from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { assetFileName } from "./scripts/asset-names.ts";
import { launcherConfigModule } from "./scripts/launcher-config.ts";
import { renderedLogo } from "./scripts/logo.ts";
import { thirdPartyNotices } from "./scripts/notices.ts";

const here = path.dirname(fileURLToPath(import.meta.url));
const nodeModules = path.join(here, "node_modules");

export default defineConfig({
  base: "/",
  publicDir: false,
  plugins: [
    react(),
    // The native build passes the configuration it compiles in and the application's version.
    launcherConfigModule(
      path.resolve(here, process.env.ZELKU_LAUNCHER_CONFIG ?? "../app/launcher.config.json"),
      process.env.ZELKU_APP_VERSION,
    ),
    renderedLogo(path.join(here, "assets-src/logo.svg"), path.join(nodeModules, ".cache/zelku-page")),
    thirdPartyNotices(nodeModules),
  ],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Only imports marked "?inline" become data addresses; fonts, logo and the two flag files of
    // the asset table stay files.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
    rolldownOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: assetFileName,
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "scripts/**/*.test.ts"],
    restoreMocks: true,
    // A guard against a hung test, not a speed check: rendering suites on a loaded two-core
    // machine can take several seconds.
    testTimeout: 60_000,
  },
});
