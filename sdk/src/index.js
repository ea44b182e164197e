// The desktop shell's page API for the panel, with typed errors and a browser fallback.
export { isDesktop, invoke } from './shell.js';
export { app } from './app.js';
export { speech } from './speech.js';
export { update, CHUNK_SIZE, progressPercent } from './update.js';
export { on, emit, emitTo, UPDATE_PROGRESS } from './events.js';
export {
  KorviError,
  NotInDesktopError,
  NotAllowedError,
  InvalidArgumentsError,
  SpeechUnavailableError,
  UpdateError,
  UpdateSignatureError,
  UpdateVersionError,
  UpdateIncompleteError,
  UpdateFileError,
  errorFromFailure,
} from './errors.js';
