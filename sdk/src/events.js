// Events from the shell. on() answers at once with the unsubscribe function, so that a
// component can drop its listener in the same tick it made it; the shell's own listen is
// asynchronous and is undone as soon as it settles.
import { errorFromFailure, NotInDesktopError } from './errors.js';
import { invoke, pageApi } from './shell.js';

/** The event of the self-update's progress, with {received, total, percent}. */
export const UPDATE_PROGRESS = 'korvi://update-progress';

/**
 * @param {string} name
 * @param {(payload: unknown, name: string) => void} handler
 * @returns {(() => void) & {readonly ready: Promise<void>}}
 */
export function on(name, handler) {
  if (typeof handler !== 'function') throw new TypeError('the handler must be a function');
  const event = String(name);
  let active = true;
  let listening;
  const api = pageApi();
  if (!api) {
    listening = Promise.reject(new NotInDesktopError(undefined, { command: 'plugin:event|listen' }));
  } else {
    listening = Promise.resolve()
      .then(() => api.event.listen(event, (message) => {
        if (active) handler(message ? message.payload : undefined, event);
      }))
      .then((unlisten) => {
        // Unsubscribed while the shell was still registering the listener.
        if (!active) return Promise.resolve(unlisten()).then(() => undefined, () => undefined);
        return unlisten;
      }, (failure) => { throw errorFromFailure(failure, 'plugin:event|listen'); });
  }
  // Nobody has to wait for `ready`; a failure is reported only to those who do.
  listening.catch(() => {});

  const unsubscribe = () => {
    if (!active) return;
    active = false;
    listening.then((unlisten) => {
      if (typeof unlisten === 'function') return unlisten();
      return undefined;
    }).catch(() => {});
  };
  Object.defineProperty(unsubscribe, 'ready', {
    enumerable: true,
    get: () => listening.then(() => undefined),
  });
  return unsubscribe;
}

/**
 * Emits an event to every window of the application.
 * @param {string} name
 * @param {unknown} [payload]
 */
export async function emit(name, payload) {
  await invoke('plugin:event|emit', { event: String(name), payload: payload === undefined ? null : payload });
}

/**
 * Emits an event to the window labelled `target`.
 * @param {string} target
 * @param {string} name
 * @param {unknown} [payload]
 */
export async function emitTo(target, name, payload) {
  await invoke('plugin:event|emit_to', {
    target: String(target), event: String(name), payload: payload === undefined ? null : payload,
  });
}
