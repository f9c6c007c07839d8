#!/usr/bin/env node
// Lists the native core's sentences: every `inline constexpr std::string_view kName = "...";` of
// every src/**/messages.hpp, as JSON [{"name", "header", "text"}, ...] in header and line order.
// The page's error classification test reads this list, so a reworded native sentence fails there.
//
//   node tools/native_sentences.mjs [--root <repository>] [out.json]
// Without a file the list goes to standard output; the repository defaults to this one.
//
// A messages.hpp line that declares something this reader cannot read, a name that is not
// kCamelCase, an escape it does not know or a name used twice fails the run rather than leaving a
// sentence out.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

// One declaration: the name, then one or more adjacent string literals (clang-format wraps long
// sentences into several).
const DECLARATION =
  /inline constexpr std::string_view (\w+) =\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+);/g;
const LITERAL = /"((?:[^"\\\n]|\\.)*)"/g;
const NAME = /^k[A-Z][A-Za-z0-9]*$/;

function headersBelow(folder) {
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...headersBelow(full));
    else if (entry.name === "messages.hpp") found.push(full);
  }
  return found.sort();
}

function unescape(literal, where) {
  return literal.replace(/\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|.)/g, (escape, code) => {
    if (code === '"' || code === "\\" || code === "'") return code;
    if (code === "n") return "\n";
    if (code === "t") return "\t";
    if (code.length > 1) return String.fromCodePoint(parseInt(code.slice(1), 16));
    throw new Error(`${where}: unknown escape ${escape}`);
  });
}

function lineOf(text, offset) {
  return text.slice(0, offset).split("\n").length;
}

export function readNativeSentences(sourceRoot = root) {
  const sentences = [];
  const seen = new Map();
  for (const file of headersBelow(path.join(sourceRoot, "src"))) {
    const header = path.relative(sourceRoot, file).split(path.sep).join("/");
    const text = readFileSync(file, "utf8");
    const read = new Set();
    for (const match of text.matchAll(DECLARATION)) {
      const [, name, literals] = match;
      const where = `${header}:${lineOf(text, match.index)}`;
      if (!NAME.test(name)) throw new Error(`${where}: ${name} is not named kCamelCase`);
      if (seen.has(name)) throw new Error(`${where}: ${name} is also declared at ${seen.get(name)}`);
      seen.set(name, where);
      const parts = [...literals.matchAll(LITERAL)].map(([, literal]) => unescape(literal, where));
      sentences.push({ name, header, text: parts.join("") });
      read.add(lineOf(text, match.index));
    }
    text.split("\n").forEach((line, index) => {
      if (line.includes("constexpr") && !read.has(index + 1)) {
        throw new Error(`${header}:${index + 1}: not a sentence this reader can read: ${line.trim()}`);
      }
    });
  }
  return sentences;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const rootAt = args.indexOf("--root");
  const sourceRoot = rootAt >= 0 ? path.resolve(args.splice(rootAt, 2)[1]) : root;
  try {
    const json = JSON.stringify(readNativeSentences(sourceRoot), null, 2) + "\n";
    if (args[0]) writeFileSync(args[0], json);
    else process.stdout.write(json);
  } catch (error) {
    process.stderr.write(`native_sentences: ${error.message}\n`);
    process.exit(1);
  }
}
