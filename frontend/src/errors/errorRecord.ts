// Every failure the page reports becomes an ErrorRecord: the technical text for the support
// details, and a code chosen from the text's wording that selects one friendly sentence.
import type { TranslationKey } from "../i18n/en";

export const ERROR_MESSAGE_KEYS = {
  folder: "errorFolder",
  drive: "errorDrive",
  destination: "errorDestination",
  connection: "errorConnection",
  timeout: "errorTimeout",
  server: "errorServer",
  diskSpace: "errorDiskSpace",
  permission: "errorPermission",
  fileLocked: "errorFileLocked",
  verification: "errorVerification",
  gameRunning: "errorGameRunning",
  busy: "errorBusy",
  configuration: "errorConfiguration",
  installation: "errorInstallation",
  install: "errorInstall",
  launch: "errorLaunch",
  check: "errorCheck",
  launcherUpdate: "errorLauncherUpdate",
  browser: "errorBrowser",
  generic: "errorGeneric",
} as const satisfies Record<string, TranslationKey>;

export type ErrorCode = keyof typeof ERROR_MESSAGE_KEYS;

export const OPERATION_LABELS = [
  "changingFolder",
  "installing",
  "verifying",
  "checkingLauncher",
  "updatingLauncher",
  "checkingGame",
  "status",
  "openingLink",
  "window",
  "pausing",
  "progress",
] as const;

export type OperationLabel = (typeof OPERATION_LABELS)[number];

export interface ErrorRecord {
  code: ErrorCode;
  operation: OperationLabel;
  occurredAt: string;
  details: string;
}

export const MAX_DETAILS_LENGTH = 16_000;
// A longer text keeps its first 15,984 units, a line feed and "[truncated]": 15,996 in all.
const KEPT_LENGTH = 15_984;
const TRUNCATION_MARK = "\n[truncated]";
const UNKNOWN_ERROR = "Unknown technical error.";

export function isErrorCode(value: unknown): value is ErrorCode {
  return typeof value === "string" && Object.prototype.hasOwnProperty.call(ERROR_MESSAGE_KEYS, value);
}

export function isOperationLabel(value: unknown): value is OperationLabel {
  return typeof value === "string" && (OPERATION_LABELS as readonly string[]).includes(value);
}

export function messageKeyFor(code: ErrorCode): TranslationKey {
  return ERROR_MESSAGE_KEYS[code];
}

// V8 starts a stack with "Name: message"; WebKit's stack lists only the frames, so the message
// is put in front of it there rather than lost from the support details.
function errorHead(error: Error): string {
  const stack = typeof error.stack === "string" ? error.stack : "";
  if (stack === "") return error.message;
  if (error.message === "" || stack.includes(error.message)) return stack;
  return `${error.name}: ${error.message}\n${stack}`;
}

function describe(value: unknown): string {
  if (value instanceof Error) {
    const head = errorHead(value);
    const cause: unknown = value.cause;
    if (cause !== undefined && cause !== null && cause !== value) return `${head}\nCaused by: ${String(cause)}`;
    return head;
  }
  if (typeof value === "string") return value;
  const json: string | undefined = JSON.stringify(value, null, 2);
  return json === undefined ? String(value) : json;
}

/** The technical text of any failure value, capped at 16,000 UTF-16 code units. */
export function errorDetails(value: unknown): string {
  let text: string;
  try {
    text = describe(value);
    if (typeof text !== "string") text = UNKNOWN_ERROR;
  } catch {
    text = UNKNOWN_ERROR;
  }
  if (text.length > MAX_DETAILS_LENGTH) {
    text = text.slice(0, KEPT_LENGTH) + TRUNCATION_MARK;
  }
  return text;
}

interface Rule {
  code: ErrorCode;
  pattern: RegExp;
  windowsPattern?: RegExp;
}

// Order matters: the first matching row decides. The phrases are the native core's own wording.
const RULES: readonly Rule[] = [
  { code: "drive", pattern: /selected game folder is unavailable/ },
  { code: "destination", pattern: /destination game folder already exists/ },
  { code: "diskSpace", pattern: /not enough (?:free )?(?:disk )?space|no space left|disk (?:is )?full|os error 112\b/ },
  {
    code: "permission",
    pattern: /permission denied|access (?:is )?denied|zugriff verweigert|not writable|read-only file system/,
    windowsPattern: /os error 5\b/,
  },
  {
    code: "fileLocked",
    pattern: /being used by another process|sharing violation|file (?:is |may be )?locked/,
    windowsPattern: /os error 32\b/,
  },
  { code: "gameRunning", pattern: /close the game|game is already running/ },
  { code: "busy", pattern: /another (?:launcher )?operation is already running/ },
  { code: "verification", pattern: /signature|checksum|hash mismatch|invalid release|unsupported release manifest|older release|oversized chunk/ },
  { code: "installation", pattern: /installation state is (?:damaged|invalid)|invalid installation directory|symbolic link|reparse point/ },
  { code: "configuration", pattern: /not (?:been )?(?:configured|connected)|require https|requires https|unsupported platform|platform is not supported/ },
  { code: "timeout", pattern: /timed? ?out|timeout|deadline (?:has )?elapsed/ },
  { code: "server", pattern: /status (?:client |server )?error|http(?: status)?[ :]+[45]\d{2}\b|status code[ :]+[45]\d{2}\b/ },
  {
    code: "connection",
    pattern:
      /error sending request|request failed|failed to fetch|networkerror|network error|connection (?:refused|reset|closed)|dns error|dns lookup|unable to resolve|cannot retrieve the release|download ended early/,
  },
];

const FALLBACK: Record<OperationLabel, ErrorCode> = {
  changingFolder: "folder",
  installing: "install",
  verifying: "launch",
  checkingGame: "check",
  checkingLauncher: "check",
  updatingLauncher: "launcherUpdate",
  openingLink: "browser",
  status: "installation",
  window: "generic",
  pausing: "generic",
  progress: "generic",
};

/** Chooses the UI error code for a failure's details; web addresses never take part. */
export function classifyError(details: string, operation: OperationLabel, platform = ""): ErrorCode {
  const prepared = details.replace(/https?:\/\/[^\s)]+/gi, "[url]").toLowerCase();
  const windows = platform.startsWith("windows");
  for (const rule of RULES) {
    if (rule.pattern.test(prepared)) return rule.code;
    if (windows && rule.windowsPattern?.test(prepared)) return rule.code;
  }
  return FALLBACK[operation];
}

export function makeErrorRecord(value: unknown, operation: OperationLabel, platform = ""): ErrorRecord {
  const details = errorDetails(value);
  return {
    code: classifyError(details, operation, platform),
    operation,
    occurredAt: new Date().toISOString(),
    details,
  };
}
