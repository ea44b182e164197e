// The application that runs the page: its name, version and identifier.
import { errorFromFailure } from './errors.js';
import { requirePageApi } from './shell.js';

async function ask(api, getter, command) {
  try {
    return await api.app[getter]();
  } catch (failure) {
    throw errorFromFailure(failure, command);
  }
}

export const app = Object.freeze({
  /** @returns {Promise<{name: string, version: string, identifier: string}>} */
  async info() {
    const api = requirePageApi('plugin:app|name');
    const [name, version, identifier] = await Promise.all([
      ask(api, 'getName', 'plugin:app|name'),
      ask(api, 'getVersion', 'plugin:app|version'),
      ask(api, 'getIdentifier', 'plugin:app|identifier'),
    ]);
    return { name, version, identifier };
  },
});
