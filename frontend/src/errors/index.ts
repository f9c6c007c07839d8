export {
  ERROR_MESSAGE_KEYS,
  OPERATION_LABELS,
  classifyError,
  errorDetails,
  makeErrorRecord,
  messageKeyFor,
  type ErrorCode,
  type ErrorRecord,
  type OperationLabel,
} from "./errorRecord";
export { lastErrorKey, loadLastError, saveLastError } from "./lastError";
export { buildSupportDetails } from "./supportDetails";
