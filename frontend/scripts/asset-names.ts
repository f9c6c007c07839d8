// Output names of the page's files: "assets/<base>-<8 hash characters>.<ext>". Font files lose the
// "-normal" style suffix of their package names, and Brazil's flag is named after its language.
import path from "node:path";

interface AssetInfo {
  names: string[];
  originalFileNames: string[];
}

export function baseNameFor(asset: AssetInfo): string {
  const source = asset.originalFileNames[0] ?? asset.names[0] ?? "asset";
  const base = path.basename(source, path.extname(source));
  if (/[\\/]flag-icons[\\/]flags[\\/]4x3[\\/]br\.svg$/.test(source)) return "pt-br";
  if (source.endsWith(".woff2")) return base.replace(/-normal$/, "");
  return base;
}

export function assetFileName(asset: AssetInfo): string {
  return `assets/${baseNameFor(asset)}-[hash:8][extname]`;
}
