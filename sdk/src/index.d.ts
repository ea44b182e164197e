// Declarations of the desktop shell's page API kit.

/** True when the page runs inside the desktop shell (its page API is there). */
export function isDesktop(): boolean;

/** The application that runs the page. */
export interface AppInfo {
  /** "Korvi-waste-management" */
  name: string;
  /** The running version, "1.0.0" for instance. */
  version: string;
  /** "io.korvi.desktop.waste-management" */
  identifier: string;
}

export const app: {
  /** Rejects with NotInDesktopError outside the desktop shell. */
  info(): Promise<AppInfo>;
};

/** Where speech goes: the desktop's speech service, or the browser's Web Speech API. */
export type SpeechOutput = 'native' | 'web';

export interface SpeakOptions {
  /** A language tag ("fa-IR", "en-US"); the desktop uses its language part. */
  lang?: string;
  /** 1 is normal speed; 0.1 to 2. */
  rate?: number;
}

export const speech: {
  /** Which speech output the page has, or null for none. */
  available(): Promise<SpeechOutput | null>;
  /**
   * Speaks `text` (at most 400 characters are spoken), cutting off what is being said.
   * Resolves once the speech has started. In the desktop without a speech service it
   * rejects with SpeechUnavailableError; in a browser without Web Speech, NotInDesktopError.
   */
  speak(text: string, options?: SpeakOptions): Promise<void>;
  /** Stops what is being said. */
  stop(): Promise<void>;
};

/** The payload of the "korvi://update-progress" event. */
export interface UpdateProgress {
  /** Bytes the shell has written so far. */
  received: number;
  /** The declared size, 0 when none was declared. */
  total: number;
  /** 0 to 100; -1 when the size is not known. */
  percent: number;
}

export type InstallerSource = Blob | ArrayBuffer | ArrayBufferView | ReadableStream<Uint8Array | ArrayBuffer | ArrayBufferView>;

export interface InstallOptions {
  /** The installer's file name (.deb, .AppImage, .exe, .msi); a File's own name by default. */
  filename?: string;
  /** The whole text of the installer's .minisig file, for a build with the vendor's key. */
  signature?: string;
  /** The size of a ReadableStream source, when known (a Blob's or buffer's is known). */
  total?: number;
  /** Called with each new byte count, in increasing order; ends at percent 100 when the size is known. */
  onProgress?: (progress: UpdateProgress) => void;
  /** Aborts the stream before the install is asked for; the promise rejects with the signal's reason. */
  signal?: AbortSignal;
}

export const update: {
  /**
   * Streams the installer to the shell, has it checked and started. Resolves with the
   * installer's path; the application exits about a second later. Rejects with
   * NotInDesktopError outside the desktop shell, and with the typed error of the shell's
   * failure text otherwise.
   */
  install(source: InstallerSource, options?: InstallOptions): Promise<string>;
};

/** Bytes per chunk of the update stream. */
export const CHUNK_SIZE: number;

/** The shell's progress rule: round(received / total * 100), at most 100; -1 without a total. */
export function progressPercent(received: number, total: number): number;

/** The name of the self-update's progress event. */
export const UPDATE_PROGRESS: 'korvi://update-progress';

/** The shell's events and their payloads. */
export interface KorviEvents {
  'korvi://update-progress': UpdateProgress;
}

/** Stops the handler; `ready` settles once the shell has the listener (NotInDesktopError outside it). */
export interface Unsubscribe {
  (): void;
  readonly ready: Promise<void>;
}

/** Listens to an event of the shell. Outside the desktop the handler is never called. */
export function on<K extends keyof KorviEvents>(name: K, handler: (payload: KorviEvents[K], name: K) => void): Unsubscribe;
export function on(name: string, handler: (payload: unknown, name: string) => void): Unsubscribe;

/** Emits an event to every window of the application. */
export function emit(name: string, payload?: unknown): Promise<void>;
/** Emits an event to the window labelled `target`. */
export function emitTo(target: string, name: string, payload?: unknown): Promise<void>;

/** The shell's commands, their arguments and answers. */
export interface KorviCommands {
  tts_available: { args: Record<string, never>; answer: boolean };
  tts_speak: { args: { text: string; lang?: string; rate?: number }; answer: null };
  tts_stop: { args: Record<string, never>; answer: null };
  korvi_update_begin: { args: { filename: string; total?: number }; answer: string };
  korvi_update_chunk: { args: { data: string }; answer: number };
  korvi_update_install: { args: { signature?: string }; answer: string };
}

/** Calls a command of the shell directly; a failure rejects with its typed error. */
export function invoke<K extends keyof KorviCommands>(command: K, args?: KorviCommands[K]['args']): Promise<KorviCommands[K]['answer']>;
/** Any other command (the shell's own "plugin:..." ones, say). */
export function invoke<C extends string>(command: C extends keyof KorviCommands ? never : C, args?: unknown): Promise<unknown>;

/** A failure; `message` is the shell's failure text unchanged. */
export class KorviError extends Error {
  constructor(message: string, details?: { command?: string; cause?: unknown });
  /** The command whose call failed. */
  readonly command: string | undefined;
}
/** Outside the desktop shell. */
export class NotInDesktopError extends KorviError {
  constructor(message?: string, details?: { command?: string; cause?: unknown });
}
/** "Command <name> not allowed by ACL": the shell refuses this page the command. */
export class NotAllowedError extends KorviError {}
/** The arguments were refused before the command ran ("invalid args ...", "the arguments are too large"). */
export class InvalidArgumentsError extends KorviError {}
/** "no tts backend" */
export class SpeechUnavailableError extends KorviError {}
/** Any failure of the self-update. */
export class UpdateError extends KorviError {}
/** "update signature ..." (missing, invalid, ...), "update signed by another key" */
export class UpdateSignatureError extends UpdateError {}
/** "update is older than this version", "bad update version" */
export class UpdateVersionError extends UpdateSignatureError {}
/** "incomplete download", "size mismatch", "no download in progress" */
export class UpdateIncompleteError extends UpdateError {}
/** "bad installer name", "unsupported installer kind", "unsafe ...", an operating-system error text */
export class UpdateFileError extends UpdateError {}

/** The typed error for a failure text the shell answered `command` with. */
export function errorFromFailure(failure: unknown, command?: string): KorviError;
