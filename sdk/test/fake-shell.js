// A small stand-in for the desktop shell's page API (window.__KORVI_SHELL__), with the update
// commands' bookkeeping, for the kit's tests. Failures reject with the text, as the shell's do.

const STRICT_BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

function percentOf(received, total) {
  if (total === 0) return -1;
  return Math.min(100, Math.round(received / total * 100));
}

export class FakeShell {
  constructor() {
    /** Every call, in order: {command, args}. */
    this.calls = [];
    /** command -> failure text to reject that command with. */
    this.failures = new Map();
    /** The decoded bytes of each chunk, in order. */
    this.chunks = [];
    this.download = null;
    this.listeners = new Map();
    this.unlistened = [];
    this.nextId = 1;
    /** 'after' (the answer first), 'before' (the event first) or 'none'. */
    this.progressEvents = 'after';
    /** Called before a chunk is answered; may return a promise that holds the answer. */
    this.beforeChunkAnswer = null;
    this.speechAvailable = true;
    this.listenFailure = null;
    this.api = this.makeApi();
  }

  install() {
    globalThis.__KORVI_SHELL__ = this.api;
    return this;
  }

  static remove() {
    delete globalThis.__KORVI_SHELL__;
  }

  bytes() {
    const length = this.chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    const all = new Uint8Array(length);
    let at = 0;
    for (const chunk of this.chunks) { all.set(chunk, at); at += chunk.length; }
    return all;
  }

  commands() {
    return this.calls.map((call) => call.command);
  }

  emit(event, payload) {
    for (const [id, listener] of this.listeners) {
      if (listener.event === event) listener.handler({ event, id, payload });
    }
  }

  makeApi() {
    const shell = this;
    const invoke = (command, args) => {
      shell.calls.push({ command, args });
      if (shell.failures.has(command)) return Promise.reject(shell.failures.get(command));
      return shell.answer(command, args);
    };
    return Object.freeze({
      core: Object.freeze({ invoke }),
      event: Object.freeze({
        listen(event, handler) {
          shell.calls.push({ command: 'plugin:event|listen', args: { event } });
          if (shell.listenFailure) return Promise.reject(shell.listenFailure);
          const id = shell.nextId++;
          shell.listeners.set(id, { event, handler });
          return Promise.resolve(() => {
            shell.listeners.delete(id);
            shell.unlistened.push(id);
            return Promise.resolve();
          });
        },
        emit: (event, payload) => invoke('plugin:event|emit', { event, payload }),
        emitTo: (target, event, payload) => invoke('plugin:event|emit_to', { target, event, payload }),
      }),
      app: Object.freeze({
        getName: () => invoke('plugin:app|name'),
        getVersion: () => invoke('plugin:app|version'),
        getIdentifier: () => invoke('plugin:app|identifier'),
      }),
    });
  }

  async answer(command, args) {
    switch (command) {
      case 'plugin:app|name': return 'Korvi-waste-management';
      case 'plugin:app|version': return '1.0.0';
      case 'plugin:app|identifier': return 'io.korvi.desktop.waste-management';
      case 'plugin:event|emit': case 'plugin:event|emit_to': return null;
      case 'tts_available': return this.speechAvailable;
      case 'tts_speak':
        if (!this.speechAvailable) throw 'no tts backend';
        return null;
      case 'tts_stop': return null;
      case 'korvi_update_begin':
        this.chunks = [];
        this.download = { filename: args.filename, total: args.total ?? 0, received: 0 };
        return '/tmp/korvi-update/' + args.filename;
      case 'korvi_update_chunk': return this.chunk(args);
      case 'korvi_update_install': {
        const download = this.download;
        if (!download) throw 'no download in progress';
        if (download.received === 0) throw 'incomplete download';
        if (download.total !== 0 && download.total !== download.received) throw 'size mismatch';
        return '/tmp/korvi-update/' + download.filename;
      }
      default: throw 'Command ' + command + ' not found';
    }
  }

  async chunk(args) {
    if (!this.download) throw 'no download in progress';
    if (typeof args.data !== 'string' || !STRICT_BASE64.test(args.data)) throw 'bad base64';
    const bytes = new Uint8Array(Buffer.from(args.data, 'base64'));
    this.chunks.push(bytes);
    this.download.received += bytes.length;
    const { received, total } = this.download;
    const payload = { received, total, percent: percentOf(received, total) };
    if (this.beforeChunkAnswer) await this.beforeChunkAnswer(this.chunks.length);
    if (this.progressEvents === 'before') this.emit('korvi://update-progress', payload);
    if (this.progressEvents === 'after') setTimeout(() => this.emit('korvi://update-progress', payload), 0);
    return received;
  }
}
