import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";

// The reader of the native messages headers that the error classification test relies on: it must
// read every sentence whole or refuse, never leave one out.
const tool = path.resolve(__dirname, "../../../tools/native_sentences.mjs");
const roots: string[] = [];

function run(headers: Record<string, string>) {
  const root = mkdtempSync(path.join(tmpdir(), "native-sentences-"));
  roots.push(root);
  for (const [file, text] of Object.entries(headers)) {
    mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    writeFileSync(path.join(root, file), text);
  }
  return spawnSync(process.execPath, [tool, "--root", root], { encoding: "utf8" });
}

afterEach(() => {
  for (const root of roots.splice(0)) rmSync(root, { recursive: true, force: true });
});

describe("native_sentences", () => {
  it("joins wrapped literals, decodes escapes and names each sentence's header", () => {
    const read = run({
      "src/engine/messages.hpp": [
        "#pragma once",
        "namespace zelku::engine {",
        "// A comment about \"quoted\" words",
        'inline constexpr std::string_view kChecking = "Checking the signed release\\u2026";',
        "inline constexpr std::string_view kWrapped =",
        '    "Could not download a verified game chunk. Check your connection, disk "',
        '    "space, or say \\"resume\\".";',
        "}",
      ].join("\n"),
      "src/other.hpp": 'inline constexpr std::string_view kIgnored = "not a messages header";',
    });
    expect(read.status, read.stderr).toBe(0);
    expect(JSON.parse(read.stdout)).toEqual([
      { name: "kChecking", header: "src/engine/messages.hpp", text: "Checking the signed release\u2026" },
      {
        name: "kWrapped",
        header: "src/engine/messages.hpp",
        text: 'Could not download a verified game chunk. Check your connection, disk space, or say "resume".',
      },
    ]);
  });

  it.each([
    ["a declaration of another form", "constexpr std::string_view kPlain = \"x\";", "src/messages.hpp:1: not a sentence"],
    ["a name that is not kCamelCase", 'inline constexpr std::string_view SETUP_FAILED = "x";', "is not named kCamelCase"],
    ["an escape it does not know", 'inline constexpr std::string_view kHex = "\\x41";', "unknown escape"],
  ])("refuses %s", (_, line, fault) => {
    const read = run({ "src/messages.hpp": line });
    expect(read.status).toBe(1);
    expect(read.stderr).toContain(fault);
  });

  it("refuses a name declared in two headers", () => {
    const line = 'inline constexpr std::string_view kTwice = "x";';
    const read = run({ "src/a/messages.hpp": line, "src/b/messages.hpp": line });
    expect(read.status).toBe(1);
    expect(read.stderr).toContain("kTwice is also declared at src/a/messages.hpp:1");
  });
});
