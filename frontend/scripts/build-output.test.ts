// @vitest-environment node
// Builds the page for production and checks that the output is exactly the page's file set.
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { flagFor } from "../src/i18n/flags";
import { LanguageList } from "../src/i18n/languages";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
let outDir = "";

const LATIN =
  "U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD";
const LATIN_EXT =
  "U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20AB,U+20AD-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF";

const FONTS: [family: string, base: string, weights: number[]][] = [
  ["IBM Plex Sans", "ibm-plex-sans", [400, 500, 600]],
  ["IBM Plex Mono", "ibm-plex-mono", [400, 500]],
  ["Saira Condensed", "saira-condensed", [500, 600, 700]],
];
const FONT_FILES = FONTS.flatMap(([, base, weights]) =>
  weights.flatMap((weight) => [`${base}-latin-${weight}`, `${base}-latin-ext-${weight}`]),
);

function listFiles(dir: string, prefix = ""): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    return statSync(full).isDirectory() ? listFiles(full, `${prefix}/${name}`) : [`${prefix}/${name}`];
  });
}

const read = (file: string) => readFileSync(path.join(outDir, file));
const text = (file: string) => read(file).toString("utf8");
const one = (files: string[], pattern: RegExp) => {
  const found = files.filter((file) => pattern.test(file));
  expect(found, String(pattern)).toHaveLength(1);
  return found[0];
};

beforeAll(async () => {
  outDir = mkdtempSync(path.join(tmpdir(), "zelku-page-"));
  // The test runner sets NODE_ENV=test, which would bundle the libraries' development builds.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({ root, configFile: path.join(root, "vite.config.ts"), mode: "production", logLevel: "error", build: { outDir, emptyOutDir: true } });
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
}, 180_000);

/** The code points a unicode-range covers, as merged intervals; the minifier may rewrite its form. */
function codePoints(range: string): [number, number][] {
  const intervals = range.split(",").map((part): [number, number] => {
    const body = part.trim().replace(/^U\+/i, "");
    if (body.includes("?")) return [parseInt(body.replace(/\?/g, "0"), 16), parseInt(body.replace(/\?/g, "F"), 16)];
    const [start, end = start] = body.split("-");
    return [parseInt(start, 16), parseInt(end, 16)];
  });
  intervals.sort((a, b) => a[0] - b[0]);
  const merged: [number, number][] = [];
  for (const [start, end] of intervals) {
    const last = merged[merged.length - 1];
    if (last !== undefined && start <= last[1] + 1) last[1] = Math.max(last[1], end);
    else merged.push([start, end]);
  }
  return merged;
}

afterAll(() => {
  if (outDir !== "") rmSync(outDir, { recursive: true, force: true });
});

describe("the production build", () => {
  it("gives exactly the page's files with hashed asset names", () => {
    const files = listFiles(outDir).sort();
    const expected = [
      /^\/index\.html$/,
      /^\/THIRD_PARTY_NOTICES\.txt$/,
      /^\/assets\/index-[\w-]{8}\.js$/,
      /^\/assets\/index-[\w-]{8}\.css$/,
      /^\/assets\/logo-[\w-]{8}\.png$/,
      /^\/assets\/pt-[\w-]{8}\.svg$/,
      /^\/assets\/pt-br-[\w-]{8}\.svg$/,
      ...FONT_FILES.map((base) => new RegExp(`^/assets/${base}-[\\w-]{8}\\.woff2$`)),
    ];
    for (const pattern of expected) one(files, pattern);
    expect(files.filter((file) => !expected.some((pattern) => pattern.test(file)))).toEqual([]);
  });

  it("writes index.html with one module script, one stylesheet and nothing inline", () => {
    const html = text("index.html");
    const files = listFiles(outDir);
    const script = one(files, /\.js$/);
    const style = one(files, /\.css$/);
    expect(html).toBe(
      [
        "<!doctype html>",
        '<html lang="en">',
        "  <head>",
        '    <meta charset="UTF-8" />',
        '    <meta name="viewport" content="width=device-width, initial-scale=1.0" />',
        '    <meta name="theme-color" content="#0c1016" />',
        "    <title>Game Launcher</title>",
        `    <script type="module" crossorigin src="${script}"></script>`,
        `    <link rel="stylesheet" crossorigin href="${style}">`,
        "  </head>",
        "  <body>",
        '    <div id="root"></div>',
        "  </body>",
        "</html>",
        "",
      ].join("\n"),
    );
  });

  it("renders the logo as a 2171 x 724 8-bit RGBA PNG", () => {
    const png = read(one(listFiles(outDir), /logo-.*\.png$/));
    expect(png.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    expect(png.toString("ascii", 12, 16)).toBe("IHDR");
    expect([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]]).toEqual([2171, 724, 8, 6]);
  });

  it("declares one font face per font file with its subset's range", () => {
    const files = listFiles(outDir);
    const css = text(one(files, /\.css$/));
    const faces = css.match(/@font-face\{[^}]*\}/g) ?? [];
    expect(faces).toHaveLength(FONT_FILES.length);
    for (const [family, base, weights] of FONTS) {
      for (const weight of weights) {
        for (const [subset, range] of [["latin", LATIN], ["latin-ext", LATIN_EXT]] as const) {
          const file = one(files, new RegExp(`/${base}-${subset}-${weight}-[\\w-]{8}\\.woff2$`));
          const face = faces.find((candidate) => candidate.includes(`url(${file})`));
          expect(face, file).toBeDefined();
          expect(face).toMatch(new RegExp(`font-family:\\s*"?${family}"?`));
          expect(face).toMatch(/font-style:\s*normal/);
          expect(face).toMatch(new RegExp(`font-weight:\\s*${weight}[;}]`));
          expect(face).toMatch(/font-display:\s*swap/);
          expect(face).toContain('format("woff2")');
          const declared = /unicode-range:([^;}]*)/.exec(face ?? "")?.[1] ?? "";
          expect(codePoints(declared), file).toEqual(codePoints(range));
        }
      }
    }
  });

  it("refers from the script to the logo and the two flag files, and inlines the other flags", () => {
    const files = listFiles(outDir);
    const script = text(one(files, /\.js$/));
    for (const pattern of [/logo-.*\.png$/, /\/pt-[\w-]{8}\.svg$/, /pt-br-.*\.svg$/]) {
      expect(script).toMatch(new RegExp(`["'\`]${one(files, pattern)}["'\`]`));
    }
    expect(script).not.toMatch(/\/assets\/flags\//);
    expect(script).not.toContain("react-stack-top-frame");
    const inlined = LanguageList.filter(({ code }) => code !== "pt" && code !== "pt-BR");
    for (const { code } of inlined) expect(script, code).toContain(flagFor(code));
  });

  it("ships the licence notices of the fonts and the flag images", () => {
    const notices = text("THIRD_PARTY_NOTICES.txt");
    for (const family of ["IBM Plex Sans", "IBM Plex Mono", "Saira Condensed"]) expect(notices).toContain(family);
    expect(notices).toContain("SIL OPEN FONT LICENSE Version 1.1");
    expect(notices).toContain("Copyright 2019 IBM Corp.");
    expect(notices).toContain("The Saira Project Authors");
    expect(notices).toContain("The MIT License");
    expect(notices).toContain("Panayiotis Lipiridis");
  });
});
