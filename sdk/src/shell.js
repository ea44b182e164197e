// The way to the desktop shell's page API. It is looked up on every call, never kept, so the
// same module works in a browser, where the API is missing.
import { errorFromFailure, NotInDesktopError } from './errors.js';

const PAGE_API = '__KORVI_SHELL__';

/** The shell's page API object, or null outside the desktop shell. */
export function pageApi() {
  const api = typeof globalThis === 'object' && globalThis !== null ? globalThis[PAGE_API] : undefined;
  if (api && api.core && typeof api.core.invoke === 'function') return api;
  return null;
}

/** True when the page runs inside the desktop shell. */
export function isDesktop() {
  return pageApi() !== null;
}

/** The page API, or a NotInDesktopError to throw. */
export function requirePageApi(command) {
  const api = pageApi();
  if (!api) throw new NotInDesktopError(undefined, { command });
  return api;
}

/**
 * Calls a command of the shell; a failure rejects with its typed error.
 * @param {string} command
 * @param {unknown} [args]
 */
export async function invoke(command, args) {
  const api = requirePageApi(command);
  try {
    return await api.core.invoke(command, args === undefined ? {} : args);
  } catch (failure) {
    throw errorFromFailure(failure, command);
  }
}
