// The logo is drawn as SVG (assets-src/logo.svg) and rasterised when the page is built, so the
// repository holds only the source. The development server and the unit tests use the SVG itself.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import type { Plugin } from "vite";

export const logoModuleId = "virtual:zelku-logo";
const resolvedId = "\0" + logoModuleId;

export const LOGO_WIDTH = 2171;
export const LOGO_HEIGHT = 724;

export function renderLogo(svgPath: string, pngPath: string): void {
  mkdirSync(path.dirname(pngPath), { recursive: true });
  try {
    execFileSync(
      "rsvg-convert",
      ["--width", String(LOGO_WIDTH), "--height", String(LOGO_HEIGHT), "--format", "png", "--output", pngPath, svgPath],
      { stdio: ["ignore", "ignore", "pipe"] },
    );
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    throw new Error(`Rendering the logo needs rsvg-convert (Debian package librsvg2-bin): ${reason}`);
  }
}

export function renderedLogo(svgPath: string, cacheDir: string): Plugin {
  let building = false;
  return {
    name: "zelku-logo",
    configResolved(config) {
      building = config.command === "build";
    },
    resolveId(id) {
      return id === logoModuleId ? resolvedId : null;
    },
    load(id) {
      if (id !== resolvedId) return null;
      this.addWatchFile(svgPath);
      if (!building) return `export { default } from ${JSON.stringify(svgPath + "?url")};\n`;
      const pngPath = path.join(cacheDir, "logo.png");
      renderLogo(svgPath, pngPath);
      return `export { default } from ${JSON.stringify(pngPath + "?no-inline")};\n`;
    },
  };
}
