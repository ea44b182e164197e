// The self-update: streams an installer to the shell, has it checked and started.
import { piecesOf, toBase64 } from './chunks.js';
import { on, UPDATE_PROGRESS } from './events.js';
import { UpdateIncompleteError } from './errors.js';
import { invoke, requirePageApi } from './shell.js';

/**
 * Bytes per chunk: the fastest size through the real command channel (the update stream
 * benchmark; larger chunks are no faster and hold more memory in both processes).
 */
export const CHUNK_SIZE = 256 * 1024;

// Chunk calls made and not yet answered, at most.
const IN_FLIGHT = 2;

/** The shell's rule, so that progress told from an answer equals the event's. */
export function progressPercent(received, total) {
  if (!total) return -1;
  return Math.min(100, Math.round(received / total * 100));
}

function abortReason(signal) {
  if (signal.reason !== undefined) return signal.reason;
  return new DOMException('the update was aborted', 'AbortError');
}

function throwIfAborted(signal) {
  if (signal && signal.aborted) throw abortReason(signal);
}

function checkOptions(source, options) {
  const filename = options.filename !== undefined ? options.filename
    : typeof Blob === 'function' && source instanceof Blob && typeof source.name === 'string' ? source.name
      : undefined;
  if (typeof filename !== 'string' || filename === '') throw new TypeError('the installer needs a filename');
  if (options.signature !== undefined && typeof options.signature !== 'string') {
    throw new TypeError('the signature must be the text of the .minisig file');
  }
  if (options.onProgress !== undefined && typeof options.onProgress !== 'function') {
    throw new TypeError('onProgress must be a function');
  }
  const total = options.total;
  if (total !== undefined && !(Number.isSafeInteger(total) && total >= 0)) {
    throw new TypeError('the total must be a byte count');
  }
  return filename;
}

// Progress from the shell's events and, should an event come late or never, from the chunk
// answers, which carry the same count: every count is told once, in increasing order.
function progressTeller(onProgress, total) {
  let told = -1;
  return (received, percent) => {
    if (!onProgress || received <= told) return;
    told = received;
    try {
      onProgress({ received, total, percent });
    } catch (error) {
      setTimeout(() => { throw error; });
    }
  };
}

/**
 * Streams `source` to the shell and starts it as the new installer. Resolves with the
 * installer's path; the application exits about a second later.
 * @param {Blob | ArrayBuffer | ArrayBufferView | ReadableStream} source
 * @param {{filename?: string, signature?: string, total?: number,
 *          onProgress?: (progress: {received: number, total: number, percent: number}) => void,
 *          signal?: AbortSignal}} [options]
 */
async function install(source, options = {}) {
  requirePageApi('korvi_update_begin');
  const filename = checkOptions(source, options);
  const { signal } = options;
  throwIfAborted(signal);
  const pieces = piecesOf(source, CHUNK_SIZE, options.total);
  const declared = pieces.total;
  const total = declared || 0;
  const tell = progressTeller(options.onProgress, total);

  let abortListener = null;
  const aborted = signal ? new Promise((_, reject) => {
    abortListener = () => reject(abortReason(signal));
    signal.addEventListener('abort', abortListener, { once: true });
  }) : null;
  if (aborted) aborted.catch(() => {});
  const unlessAborted = (promise) => (aborted ? Promise.race([promise, aborted]) : promise);

  let sent = 0;
  let unsubscribe = null;
  try {
    if (options.onProgress) {
      unsubscribe = on(UPDATE_PROGRESS, (payload) => {
        // Only counts of this stream: the chunks sent so far, against the size declared.
        if (!payload || typeof payload.received !== 'number' || payload.received > sent) return;
        if (payload.total !== total) return;
        tell(payload.received, payload.percent);
      });
      // Without the shell's events the answers still tell the progress.
      await unlessAborted(unsubscribe.ready.catch(() => {}));
    }
    const begin = { filename };
    if (declared !== undefined) begin.total = declared;
    await unlessAborted(invoke('korvi_update_begin', begin));

    // One chunk crosses to the shell while the one before is written: the shell takes the
    // calls in the order they are made, one at a time, so the stream runs nearly twice as fast.
    const unanswered = [];
    const settleOldest = async () => {
      const { answer, expected } = unanswered.shift();
      const received = await unlessAborted(answer);
      // A count other than this stream's own: another download began meanwhile.
      if (received !== expected) {
        throw new UpdateIncompleteError('another download began during this one', { command: 'korvi_update_chunk' });
      }
      tell(received, progressPercent(received, total));
    };
    // The next piece is read and encoded while the shell has the two before it.
    const prepare = () => {
      const prepared = pieces.next().then((piece) => (piece ? { length: piece.length, data: toBase64(piece) } : null));
      prepared.catch(() => {});
      return prepared;
    };
    let next = prepare();
    for (;;) {
      const chunk = await unlessAborted(next);
      if (!chunk) break;
      if (unanswered.length >= IN_FLIGHT) await settleOldest();
      throwIfAborted(signal);
      const answer = invoke('korvi_update_chunk', { data: chunk.data });
      answer.catch(() => {});
      sent += chunk.length;
      unanswered.push({ answer, expected: sent });
      next = prepare();
    }
    while (unanswered.length > 0) await settleOldest();
    throwIfAborted(signal);
    const args = options.signature !== undefined ? { signature: options.signature } : {};
    // Once asked, the install cannot be called back: an abort from here on is too late.
    return await invoke('korvi_update_install', args);
  } catch (error) {
    pieces.cancel(error);
    throw error;
  } finally {
    if (unsubscribe) unsubscribe();
    if (abortListener) signal.removeEventListener('abort', abortListener);
  }
}

export const update = Object.freeze({ install });
