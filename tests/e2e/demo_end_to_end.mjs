// End to end: the demo build of the launcher in its real WebKitGTK window, driven as a user drives
// it, with real input events (xdotool) on an X display, against the demo release service. Each step
// is judged by what the user's machine shows afterwards (the library, state.json, the game's own
// launch record, the launcher's executable) and by the service's request log; a screenshot of the
// window is kept for every step. Any console error of the page fails the run.
// Covered: first install with pause and resume, the update to v2, repair, the library moved
// through the folder picker (and used after a restart), news, the language across a restart, the
// launcher's self-update (a tampered package refused, the genuine one installed and restarted
// into) and the game's launch.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node demo_end_to_end.mjs <build-demo>
//
// Waits poll for a condition and fail after a generous bound; no step depends on how fast it runs.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

const build = path.resolve(process.argv[2] ?? "build-demo");
const artifacts = path.join(build, "e2e-artifacts");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "zelku-e2e-"));
const data = path.join(work, "data");
const runtime = path.join(work, "runtime");
const app = path.join(work, "app", "zelku-launcher");
const launcherData = path.join(data, "games.myrrowzelku.launcher");
// The library in use: the default one until it is moved.
let library = path.join(launcherData, "library");
const PATIENCE_MS = 180_000;
const MiB = 1024 * 1024;

// Window coordinates of the controls at the window's fixed size (1180 x 780).
const MAIN_BUTTON = [170, 716];
const PAUSE_BUTTON = [284, 607];
const REPAIR_BUTTON = [279, 655];
const LANGUAGE_MENU = [970, 22];
const GERMAN = [880, 68];
const SETTINGS_BUTTON = [876, 22];
const CHANGE_FOLDER_BUTTON = [782, 362];
const CLOSE_SETTINGS = [849, 129];
// The folder picker's "Home" place, from the picker window's corner.
const PICKER_HOME = [57, 59];
const PICKER_TITLE = "Choose a parent folder for the game";
const LAUNCHER_UPDATE_BUTTON = [828, 738];
// With an error shown below it the banner sits higher.
const LAUNCHER_UPDATE_ABOVE_ERROR = [831, 672];

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function until(what, check, limit = PATIENCE_MS) {
  const end = Date.now() + limit;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await sleep(100);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

function sha256(bytes) {
  return createHash("sha256").update(bytes).digest("hex");
}

function readJson(file) {
  try {
    return JSON.parse(fs.readFileSync(file, "utf8"));
  } catch {
    return null;
  }
}

// The demo release service, spoken to over its standard input and output.
class Service {
  constructor() {
    this.process = spawn(
      path.join(build, "demo", "zelku-demo-service"),
      ["--identity", path.join(build, "demo"), "--www", path.join(work, "www"), "--game",
        path.join(build, "tests", "sample_game"), "--package", path.join(work, "package")],
      { stdio: ["pipe", "pipe", "inherit"] },
    );
    this.answers = [];
    this.waiting = [];
    this.history = []; // requests from before the last clear
    this.ended = null;
    readline.createInterface({ input: this.process.stdout }).on("line", (line) => {
      const next = this.waiting.shift();
      if (next) next.resolve(JSON.parse(line));
      else this.answers.push(JSON.parse(line));
    });
    this.process.on("exit", (code) => {
      this.ended = new Error(`the demo service ended (status ${code})`);
      for (const waiter of this.waiting.splice(0)) waiter.reject(this.ended);
    });
  }
  next() {
    if (this.answers.length > 0) return Promise.resolve(this.answers.shift());
    if (this.ended) return Promise.reject(this.ended);
    return new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
  }
  async command(text) {
    this.process.stdin.write(text + "\n");
    const answer = await this.next();
    if (answer.ok === false) throw new Error(`service refused "${text}": ${answer.error}`);
    return answer;
  }
  async requests() {
    return (await this.command("requests")).requests;
  }
  async clear() {
    this.history.push(...(await this.requests()));
    await this.command("clear-requests");
  }
  async allRequests() {
    return [...this.history, ...(await this.requests())];
  }
  async count(pathName) {
    return (await this.allRequests()).filter((request) => request.path === pathName).length;
  }
  async requested(pathName) {
    return (await this.requests()).some((request) => request.path === pathName);
  }
  async chunkRequests() {
    return (await this.requests())
      .filter((request) => request.path.startsWith("/game/chunks/"))
      .map((request) => request.path.slice("/game/chunks/".length));
  }
  stop() {
    this.process.stdin.end("quit\n");
  }
}

// One start of the launcher; its output is kept and searched for the page's console errors.
class Launcher {
  constructor(name) {
    this.name = name;
    this.output = "";
    this.process = spawn(app, [], {
      env: { ...process.env, XDG_DATA_HOME: data, XDG_RUNTIME_DIR: runtime },
      stdio: ["ignore", "pipe", "pipe"],
    });
    for (const stream of [this.process.stdout, this.process.stderr]) {
      stream.on("data", (chunk) => {
        this.output += chunk.toString();
      });
    }
    this.exited = new Promise((resolve) => this.process.on("exit", (code) => resolve(code)));
  }
  consoleErrors() {
    return this.output.split("\n").filter((line) => /^CONSOLE \S+ ERROR/.test(line));
  }
  async window() {
    return until(`the window of ${this.name}`, () => {
      const found = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(this.process.pid)]);
      const ids = found.stdout.toString().trim().split("\n").filter(Boolean);
      return ids.length > 0 ? ids[ids.length - 1] : null;
    });
  }
  async click([x, y]) {
    const window = await this.window();
    execFileSync("xdotool", ["mousemove", "--window", window, String(x), String(y), "click", "1"]);
  }
  async stop() {
    this.process.kill("SIGTERM");
    await this.exited;
  }
}

let shots = 0;
// A window that is still being mapped cannot be read yet; the grab is repeated until it can be.
async function screenshot(name) {
  shots += 1;
  const file = path.join(artifacts, `${String(shots).padStart(2, "0")}-${name}.png`);
  await until(`screenshot ${name}`, () =>
    spawnSync(path.join(build, "screen_grab"), ["save", file]).status === 0, 30_000);
}

// Every file below `folder` with its digest, to tell whether anything in it changed.
function folderDigest(folder) {
  const files = [];
  const visit = (directory) => {
    for (const entry of fs.readdirSync(directory, { withFileTypes: true }).sort((a, b) => a.name < b.name ? -1 : 1)) {
      const full = path.join(directory, entry.name);
      if (entry.isDirectory()) visit(full);
      else files.push(`${path.relative(folder, full)} ${sha256(fs.readFileSync(full))}`);
    }
  };
  visit(folder);
  return files.join("\n");
}

// The folder picker (GTK's own dialog where no portal answers), found by its title.
function pickerWindow() {
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--name", PICKER_TITLE]);
  const ids = found.stdout.toString().trim().split("\n").filter(Boolean);
  return ids.length > 0 ? ids[0] : null;
}

// Answers the picker as a user does: leaves "Recent" for a real folder, opens the location
// field, types the path and confirms. The path is typed with the caret before its last
// character, where the field's inline completion does not add text between the keys.
async function answerPicker(folder) {
  const picker = await until("the folder picker", () => pickerWindow());
  execFileSync("xdotool", ["mousemove", "--window", picker, String(PICKER_HOME[0]), String(PICKER_HOME[1]), "click", "1"]);
  execFileSync("xdotool", ["key", "ctrl+l", "ctrl+a", "BackSpace"]);
  execFileSync("xdotool", ["type", "//"]);
  execFileSync("xdotool", ["key", "Left"]);
  execFileSync("xdotool", ["type", folder.slice(1)]);
  execFileSync("xdotool", ["key", "Home", "End"]);
  await screenshot("folder-picker");
  execFileSync("xdotool", ["key", "Return"]);
  await until("the folder picker to close", () => pickerWindow() === null);
}

function savedLibrary() {
  return readJson(path.join(launcherData, "library-location.json"))?.path ?? null;
}

// The colour at a point of the launcher's window (the largest window on the display).
function pixel([x, y]) {
  const grab = spawnSync(path.join(build, "screen_grab"), ["pixel", String(x), String(y)]);
  return grab.status === 0 ? grab.stdout.toString().trim() : null;
}

// Opens the settings dialog and waits until it is drawn: the dialog dims the page behind it,
// the main button included.
async function openSettings(launcher) {
  const undimmed = await until("the main button's colour", () => pixel(MAIN_BUTTON));
  await launcher.click(SETTINGS_BUTTON);
  await until("the settings dialog", () => {
    const now = pixel(MAIN_BUTTON);
    return now !== null && now !== undimmed;
  });
  return undimmed;
}

function installState() {
  return readJson(path.join(library, "state.json"));
}

function libraryIdle() {
  // The library lock is free once an operation has ended.
  return spawnSync("flock", ["-n", path.join(library, "operation.lock"), "true"]).status === 0;
}

// The page keeps its preferences in local storage; WebKit writes it (UTF-16) to an SQLite file
// and its journal in the data folder.
function storedLanguage() {
  const folder = path.join(data, "games.myrrowzelku.launcher", "webview", "localstorage");
  let found = null;
  for (const name of fs.existsSync(folder) ? fs.readdirSync(folder) : []) {
    const text = fs.readFileSync(path.join(folder, name)).toString("utf16le");
    for (const match of text.matchAll(/"language":"([A-Za-z-]+)"/g)) found = match[1];
  }
  return found;
}

// The sample game's "launch-record.txt": "pid <n>", "pgid <n>", "cwd <path>", "arg <text>"...
function launchRecord(game) {
  let text;
  try {
    text = fs.readFileSync(path.join(game, "launch-record.txt"), "utf8");
  } catch {
    return null;
  }
  const record = { args: [] };
  for (const line of text.split("\n")) {
    const space = line.indexOf(" ");
    const [key, value] = [line.slice(0, space), line.slice(space + 1)];
    if (key === "arg") record.args.push(value);
    else if (key === "pid" || key === "pgid") record[key] = Number(value);
    else if (key === "cwd") record.cwd = value;
  }
  return record;
}

function storedManifest(directory) {
  const envelope = readJson(path.join(library, "versions", directory, "manifest.json"));
  return JSON.parse(Buffer.from(envelope.payload, "base64").toString("utf8"));
}

function verifyInstalled(version) {
  const state = installState();
  expect(state?.current?.version === version, `installed version ${state?.current?.version}, expected ${version}`);
  const manifest = storedManifest(state.current.directory);
  const game = path.join(library, "versions", state.current.directory, "game");
  for (const file of manifest.files) {
    const bytes = fs.readFileSync(path.join(game, file.path));
    expect(sha256(bytes) === file.sha256, `${file.path} does not match its manifest`);
  }
  return { state, manifest, game };
}

// The program a running process executes, by file identity: a replaced executable no longer matches.
function runsFile(pid, file) {
  try {
    const running = fs.statSync(`/proc/${pid}/exe`);
    const present = fs.statSync(file);
    return running.ino === present.ino && running.dev === present.dev;
  } catch {
    return false;
  }
}

const RELEASE = "/game/releases/stable/linux-x86_64/latest.json";
const FEED = "/news/feed.json";
const LAUNCHER_FEED = "/launcher/latest.json";
const PACKAGE_PREFIX = "/launcher/zelku-launcher-";

// The page checks the release every 10 s and never runs two checks at once: once a check has been
// sent after `since` release requests, and one more after it, the page has taken in the first
// one's answer.
async function releaseAnswered(service, since) {
  await until("two release checks", async () => (await service.count(RELEASE)) >= since + 2);
}

// A page that was reloaded (say its web process died) asks for the news again at once; the news
// is refreshed only every 15 minutes otherwise.
async function expectNoReload(service, launcher) {
  const feeds = (await service.count(FEED)) - launcher.feedsBefore;
  expect(feeds === 1, `the page of ${launcher.name} loaded ${feeds} times`);
}

async function startLauncher(service, launchers, name) {
  const launcher = new Launcher(name);
  launcher.feedsBefore = await service.count(FEED);
  launcher.releasesBefore = await service.count(RELEASE);
  launcher.launcherFeedsBefore = await service.count(LAUNCHER_FEED);
  launchers.push(launcher);
  await launcher.window();
  await releaseAnswered(service, launcher.releasesBefore);
  return launcher;
}

async function main() {
  fs.rmSync(artifacts, { recursive: true, force: true });
  fs.mkdirSync(artifacts, { recursive: true });
  fs.mkdirSync(path.dirname(app), { recursive: true });
  fs.mkdirSync(runtime, { mode: 0o700 });
  fs.copyFileSync(path.join(build, "zelku-launcher"), app);
  fs.chmodSync(app, 0o755);
  // The offered launcher update is this launcher with a few bytes appended (an ELF program runs
  // unchanged with trailing bytes), so the replaced executable can be told from the original.
  fs.writeFileSync(path.join(work, "package"),
    Buffer.concat([fs.readFileSync(app), Buffer.from("\nzelku end-to-end launcher update\n")]));

  const service = new Service();
  const ready = await service.next();
  expect(ready.ready === true, "the demo service did not start");
  const launchers = [];

  try {
    // 1. First start: not installed; install from the main button; pause and resume.
    const held = (await service.command("hold")).chunk;
    const launcher = await startLauncher(service, launchers, "first start");
    expect(installState() === null, "a fresh data folder has an installation");
    await screenshot("first-start-not-installed");
    await launcher.click(MAIN_BUTTON);
    await until("the held chunk to be requested", async () => (await service.chunkRequests()).includes(held));
    await until("progress", async () => (await service.chunkRequests()).length >= 3);
    await screenshot("installing");
    await launcher.click(PAUSE_BUTTON);
    await until("the paused install to let go of the library", () => libraryIdle());
    expect(installState() === null, "a paused install recorded a version");
    await releaseAnswered(service, (await service.count(RELEASE)) - 1);
    await screenshot("paused");
    await service.command("release");
    await service.clear();
    await launcher.click(MAIN_BUTTON);
    await until("version 1 to be installed", () => installState()?.current?.version === "1.0.0" && libraryIdle());
    const resumed = await service.chunkRequests();
    expect(resumed.length > 0, "resuming fetched nothing");
    verifyInstalled("1.0.0");
    await screenshot("installed-v1");

    // 2. Update to v2: only the changed chunks travel; old versions are pruned.
    await service.command("publish v2");
    await releaseAnswered(service, await service.count(RELEASE));
    await screenshot("update-offered");
    await service.clear();
    await launcher.click(MAIN_BUTTON);
    await until("version 2 to be installed", () => installState()?.current?.version === "2.0.0" && libraryIdle());
    const updated = await service.chunkRequests();
    expect(
      JSON.stringify([...new Set(updated)].sort()) === JSON.stringify([...ready.newInV2].sort()) &&
        updated.length === ready.newInV2.length,
      `the update fetched ${JSON.stringify(updated)}, expected ${JSON.stringify(ready.newInV2)}`,
    );
    let installed = verifyInstalled("2.0.0");
    const recorded = new Set([installed.state.current.directory, installed.state.previous?.directory].filter(Boolean));
    for (const folder of fs.readdirSync(path.join(library, "versions"))) {
      expect(recorded.has(folder), `version folder ${folder} was not pruned`);
    }
    await screenshot("installed-v2");

    // 3. Repair fetches only the damaged chunk.
    const world = path.join(installed.game, "Data", "world.pak");
    const bytes = fs.readFileSync(world);
    bytes[11 * MiB + 7] ^= 0x40;
    fs.writeFileSync(world, bytes);
    await service.clear();
    const before = installed.state.current.directory;
    await launcher.click(REPAIR_BUTTON);
    await until("the repair", () => installState()?.current?.directory !== before && libraryIdle());
    const repaired = await service.chunkRequests();
    const worldChunks = installed.manifest.files.find((file) => file.path === "Data/world.pak").chunks;
    expect(
      repaired.length === 1 && repaired[0] === worldChunks[11].downloadSha256,
      `repair fetched ${JSON.stringify(repaired)}`,
    );
    installed = verifyInstalled("2.0.0");
    await screenshot("repaired");

    // 7 (news): the page took the demo articles and their pictures from the service.
    const paths = new Set((await service.allRequests()).map((request) => request.path));
    for (const picture of ["/news/northern-reefs.svg"]) {
      expect(paths.has(picture), `the page did not show ${picture}`);
    }
    await screenshot("news");
    await expectNoReload(service, launcher);

    // 4. Move the library through the folder picker: the new folder holds the version and is
    // saved; the old one is left as it was.
    const parent = path.join(work, "moved");
    fs.mkdirSync(parent);
    const oldLibrary = library;
    const newLibrary = path.join(parent, "myrrowzelku");
    const oldContents = folderDigest(oldLibrary);
    await openSettings(launcher);
    await screenshot("settings-old-folder");
    await launcher.click(CHANGE_FOLDER_BUTTON);
    await answerPicker(parent);
    await until("the moved library to be saved", () => savedLibrary() === newLibrary);
    library = newLibrary;
    await until("the move to end", () => libraryIdle());
    const movedInstall = verifyInstalled("2.0.0");
    expect(folderDigest(oldLibrary) === oldContents, "the move changed the old library folder");
    await releaseAnswered(service, await service.count(RELEASE));
    await screenshot("library-moved");

    // 7 (language): a language chosen in the page is the page's language after a restart.
    await launcher.click(LANGUAGE_MENU);
    await launcher.click(GERMAN);
    await until("the page to store its language", () => storedLanguage() === "de");
    await releaseAnswered(service, await service.count(RELEASE));
    await screenshot("language-german");
    await launcher.stop();
    const restarted = await startLauncher(service, launchers, "restart");
    expect(storedLanguage() === "de", `after a restart the language is ${storedLanguage()}`);
    await screenshot("restart-german");
    // 4 (after the restart): the launcher uses the moved library; its settings name the folder.
    expect(savedLibrary() === newLibrary, "the saved library changed with the restart");
    const undimmed = await openSettings(restarted);
    await screenshot("restart-settings-moved-folder");
    await restarted.click(CLOSE_SETTINGS);
    await until("the settings dialog to close", () => pixel(MAIN_BUTTON) === undimmed);
    await expectNoReload(service, restarted);

    // 6. Self-update: the page offers the signed package from the feed. A tampered package is
    // refused and the executable stays; the genuine one replaces it and the launcher restarts.
    const original = fs.readFileSync(app);
    const served = fs.readFileSync(path.join(work, "package"));
    await until("the page to check for a launcher update", async () =>
      (await service.count(LAUNCHER_FEED)) > restarted.launcherFeedsBefore);
    await releaseAnswered(service, await service.count(RELEASE));
    await screenshot("launcher-update-offered");
    await service.command("package tampered");
    await service.clear();
    await restarted.click(LAUNCHER_UPDATE_BUTTON);
    await until("the tampered package to be fetched", async () =>
      (await service.requests()).some((request) => request.path.startsWith(PACKAGE_PREFIX)));
    await until("the refused update to let go of the library", () => libraryIdle());
    // The page has taken the refusal in once its next release check has been answered.
    await releaseAnswered(service, await service.count(RELEASE));
    expect(Buffer.compare(fs.readFileSync(app), original) === 0, "a tampered package changed the executable");
    expect(runsFile(restarted.process.pid, app), "the launcher was restarted after a refused update");
    expect(restarted.process.exitCode === null, "the launcher ended after a refused update");
    await screenshot("launcher-update-refused");
    await service.command("package genuine");
    await restarted.click(LAUNCHER_UPDATE_ABOVE_ERROR);
    const originalFile = fs.statSync(app).ino;
    await until("the executable to be replaced", () => Buffer.compare(fs.readFileSync(app), served) === 0);
    expect(fs.statSync(app).ino !== originalFile, "the executable was rewritten in place, not replaced");
    // The restart executes the new file in the same process (exec), which maps a new window.
    await until("the launcher to run the new executable", () => runsFile(restarted.process.pid, app));
    // The old program's windows went with its display connection at the exec; a window now is
    // the new program's.
    restarted.name = "self-update restart";
    await restarted.window();
    await releaseAnswered(service, await service.count(RELEASE));
    expect(restarted.process.exitCode === null, "the updated launcher ended");
    await screenshot("launcher-updated-restarted");

    // 5. Launch: the launcher exits 0; the game runs in its own group in its folder.
    await restarted.click(MAIN_BUTTON);
    const code = await restarted.exited;
    expect(code === 0, `the launcher exited with ${code} after the launch`);
    const record = await until("the game's launch record", () => launchRecord(movedInstall.game));
    installed = movedInstall;
    expect(record.cwd === installed.game, `the game ran in ${record.cwd}`);
    expect(record.args.length === 0, `the game got ${JSON.stringify(record.args)}`);
    expect(record.pgid === record.pid, "the game does not lead its own process group");
    await until("the game's window", () =>
      spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(record.pid)]).status === 0);
    await screenshot("game-running");
    process.kill(record.pid, "SIGTERM");
  } finally {
    for (const launcher of launchers) {
      if (launcher.process.exitCode === null && launcher.process.signalCode === null) await launcher.stop();
      const errors = launcher.consoleErrors();
      fs.writeFileSync(path.join(artifacts, `launcher-${launchers.indexOf(launcher) + 1}.log`), launcher.output);
      if (errors.length > 0) {
        process.exitCode = 1;
        console.error(`console errors in ${launcher.name}:\n${errors.join("\n")}`);
      }
    }
    service.stop();
  }
}

main().then(
  () => {
    fs.rmSync(work, { recursive: true, force: true });
    if (!process.exitCode) console.log(`end-to-end: passed; screenshots in ${artifacts}`);
  },
  (error) => {
    // The state at the failure, when there is still a window to photograph.
    spawnSync(path.join(build, "screen_grab"), ["save", path.join(artifacts, "failure.png")]);
    console.error(`end-to-end: FAILED: ${error.message}\n(work folder ${work}, screenshots in ${artifacts})`);
    process.exit(1);
  },
);
