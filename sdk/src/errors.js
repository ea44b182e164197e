// Typed errors for the shell's failure texts. Each error's message is the shell's text
// unchanged, so a panel that logs or shows it says what the shell said.

export class KorviError extends Error {
  /**
   * @param {string} message the shell's failure text, or the kit's own
   * @param {{command?: string, cause?: unknown}} [details]
   */
  constructor(message, details = {}) {
    super(message, details.cause === undefined ? undefined : { cause: details.cause });
    this.name = new.target.name;
    /** The command whose call failed, when a command failed. */
    this.command = details.command;
  }
}

/** Raised outside the desktop shell, where the page API is missing. */
export class NotInDesktopError extends KorviError {
  constructor(message = 'not running in the desktop shell', details = {}) {
    super(message, details);
  }
}

/** The shell refused the call for this page ("Command <name> not allowed by ACL"). */
export class NotAllowedError extends KorviError {}

/** The call's arguments were refused before the command ran. */
export class InvalidArgumentsError extends KorviError {}

/** No speech output ("no tts backend"). */
export class SpeechUnavailableError extends KorviError {}

/** Any failure of the self-update. */
export class UpdateError extends KorviError {}

/** The installer's signature was refused: missing, invalid, or by another key. */
export class UpdateSignatureError extends UpdateError {}

/** The signature verified but the version it names was refused. */
export class UpdateVersionError extends UpdateSignatureError {}

/** The shell does not hold the whole installer ("incomplete download", "size mismatch"). */
export class UpdateIncompleteError extends UpdateError {}

/** The installer file could not be made, written or started (name, kind, file system). */
export class UpdateFileError extends UpdateError {}

const ACL_REFUSAL = /^Command \S+ not allowed by ACL$/;
const OS_ERROR = / \(os error \d+\)$/;

const ARGUMENT_TEXTS = new Set([
  'the arguments are too large',
  'the arguments are nested too deeply',
  'the arguments are not valid JSON',
  'the arguments cannot be serialised as JSON',
]);

const UPDATE_TEXTS = new Map([
  ['update signed by another key', UpdateSignatureError],
  ['update is older than this version', UpdateVersionError],
  ['bad update version', UpdateVersionError],
  ['incomplete download', UpdateIncompleteError],
  ['size mismatch', UpdateIncompleteError],
  ['no download in progress', UpdateIncompleteError],
  ['bad installer name', UpdateFileError],
  ['unsupported installer kind', UpdateFileError],
  ['unsafe installer file', UpdateFileError],
  ['unsafe update directory', UpdateFileError],
  ['unsafe temporary directory', UpdateFileError],
  ['failed to write whole buffer', UpdateFileError],
]);

function classFor(text, command) {
  if (ACL_REFUSAL.test(text)) return NotAllowedError;
  if (ARGUMENT_TEXTS.has(text) || text.startsWith('invalid args `')) return InvalidArgumentsError;
  if (text === 'no tts backend') return SpeechUnavailableError;
  const isUpdate = typeof command === 'string' && command.startsWith('korvi_update_');
  // Every refusal of the signature check says "update signature ..."; newer shells may add more.
  if (text.startsWith('update signature ')) return UpdateSignatureError;
  const known = UPDATE_TEXTS.get(text);
  if (known) return known;
  if (isUpdate) return OS_ERROR.test(text) ? UpdateFileError : UpdateError;
  return KorviError;
}

/**
 * The typed error for a failure the shell answered with.
 * @param {unknown} failure what the page API rejected with (normally the failure text)
 * @param {string} [command] the command that was called
 * @returns {KorviError}
 */
export function errorFromFailure(failure, command) {
  if (failure instanceof KorviError) return failure;
  const text = typeof failure === 'string' ? failure
    : failure instanceof Error ? failure.message : String(failure);
  const ErrorClass = classFor(text, command);
  return new ErrorClass(text, { command, cause: typeof failure === 'string' ? undefined : failure });
}
