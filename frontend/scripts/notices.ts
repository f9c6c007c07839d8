// THIRD_PARTY_NOTICES.txt is assembled from the licence files of the packages whose files the page
// ships (the three font families and the flag images), so it always matches what is installed.
import { readFileSync } from "node:fs";
import path from "node:path";
import type { Plugin } from "vite";

interface Notice {
  title: string;
  files: string;
  licenseFile: string;
}

export function noticeSources(nodeModules: string): Notice[] {
  const font = (pkg: string, family: string): Notice => ({
    title: `${family} (font, SIL Open Font License 1.1)`,
    files: `assets/${pkg}-latin-*.woff2 and assets/${pkg}-latin-ext-*.woff2`,
    licenseFile: path.join(nodeModules, "@fontsource", pkg, "LICENSE"),
  });
  return [
    font("ibm-plex-sans", "IBM Plex Sans"),
    font("ibm-plex-mono", "IBM Plex Mono"),
    font("saira-condensed", "Saira Condensed"),
    {
      title: "flag-icons (flag images, MIT License)",
      files:
        "the language flags, except the flag of Spain, which was drawn for this launcher " +
        "(the civil flag, without the coat of arms)",
      licenseFile: path.join(nodeModules, "flag-icons", "LICENSE"),
    },
  ];
}

export function noticesText(nodeModules: string): string {
  const rule = "=".repeat(72);
  const sections = noticeSources(nodeModules).map((notice) =>
    [rule, notice.title, `Used for: ${notice.files}`, rule, "", readFileSync(notice.licenseFile, "utf8").trimEnd(), ""].join("\n"),
  );
  return ["This launcher page includes the following third-party material.", "", ...sections].join("\n");
}

export function thirdPartyNotices(nodeModules: string): Plugin {
  return {
    name: "zelku-third-party-notices",
    apply: "build",
    generateBundle() {
      this.emitFile({ type: "asset", fileName: "THIRD_PARTY_NOTICES.txt", source: noticesText(nodeModules) });
    },
  };
}
