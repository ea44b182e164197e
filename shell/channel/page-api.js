// The shell's page API: window[GLOBAL] with core.invoke, event.listen/emit and app.*.
// Calls go out as DOM events to the shell's relay, which lives in a script world of its own;
// answers and events come back the same way. Runs at the start of every top-level document.
(function () {
  'use strict';
  const GLOBAL = @PAGE_API_GLOBAL@;
  if (Object.prototype.hasOwnProperty.call(window, GLOBAL)) return;

  const CALL = @CALL_EVENT@;
  const REPLY = @REPLY_EVENT@;
  const EVENT = @EVENT_EVENT@;

  // Captured now, before any page script can replace them.
  const doc = document;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const addEventListener = EventTarget.prototype.addEventListener;
  const CustomEventCtor = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseCtor = Promise;
  const isView = ArrayBuffer.isView;
  const ArrayBufferCtor = ArrayBuffer;
  const Uint8ArrayCtor = Uint8Array;
  const fromCharCode = String.fromCharCode;
  const btoaFunction = btoa;
  const nativeBase64 = Uint8Array.prototype.toBase64;
  const MapCtor = Map;
  const defineProperty = Object.defineProperty;
  const propertyOf = Object.getOwnPropertyDescriptor;

  const pending = new MapCtor();
  const listeners = new MapCtor();  // id -> { event, handler }
  let nextId = 1;

  function bytesToBase64(value) {
    const bytes = value instanceof ArrayBufferCtor
      ? new Uint8ArrayCtor(value)
      : new Uint8ArrayCtor(value.buffer, value.byteOffset, value.byteLength);
    // The engine's own encoder is many times faster than btoa over a binary string.
    if (typeof nativeBase64 === 'function') return nativeBase64.call(bytes);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoaFunction(binary);
  }

  function invoke(command, args) {
    return new PromiseCtor(function (resolve, reject) {
      let kind = 'json';
      let body;
      try {
        if (args instanceof ArrayBufferCtor || isView(args)) {
          kind = 'bytes';
          body = bytesToBase64(args);
        } else {
          body = stringify(args === undefined ? {} : args);
          if (typeof body !== 'string') throw new TypeError('the arguments cannot be serialised as JSON');
        }
      } catch (error) {
        reject(String(error && error.message ? error.message : error));
        return;
      }
      listenToTheShell();
      const id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      const header = stringify({ id: id, cmd: String(command), kind: kind });
      const call = new CustomEventCtor(CALL, { detail: header + '\n' + body, cancelable: true });
      // The relay marks a call it takes; one nobody took is never answered, so it fails now.
      if (dispatchEvent.call(doc, call)) {
        pending.delete(id);
        reject('the shell is not listening to this document');
      }
    });
  }

  function onReply(event) {
    if (typeof event.detail !== 'string') return;
    let answer;
    try { answer = parse(event.detail); } catch (error) { return; }
    const entry = pending.get(answer.id);
    if (!entry) return;
    pending.delete(answer.id);
    if (answer.ok) entry.resolve(answer.value); else entry.reject(answer.error);
  }

  function onEvent(event) {
    if (typeof event.detail !== 'string') return;
    let message;
    try { message = parse(event.detail); } catch (error) { return; }
    const ids = message.ids || [];
    for (let i = 0; i < ids.length; i++) {
      const listener = listeners.get(ids[i]);
      if (!listener || listener.event !== message.event) continue;
      try {
        listener.handler({ event: message.event, id: ids[i], payload: message.payload });
      } catch (error) {
        setTimeout(function () { throw error; });
      }
    }
  }

  // document.open() takes every listener off the document, ours too; adding the same
  // listener again is a no-op while it is still there.
  function listenToTheShell() {
    addEventListener.call(doc, REPLY, onReply);
    addEventListener.call(doc, EVENT, onEvent);
  }
  listenToTheShell();
  const documentPrototype = Document.prototype;
  const openProperty = propertyOf(documentPrototype, 'open');
  if (openProperty && typeof openProperty.value === 'function') {
    const open = openProperty.value;
    defineProperty(documentPrototype, 'open', {
      configurable: true, enumerable: openProperty.enumerable, writable: true,
      value: function () {
        const result = open.apply(this, arguments);
        if (this === doc) listenToTheShell();
        return result;
      }
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return PromiseCtor.reject('the handler must be a function');
    const id = nextId++;
    listeners.set(id, { event: String(event), handler: handler });
    return invoke('plugin:event|listen', { event: String(event), handler: id }).then(function () {
      return function unlisten() {
        if (!listeners.delete(id)) return PromiseCtor.resolve();
        return invoke('plugin:event|unlisten', { event: String(event), eventId: id });
      };
    }, function (error) {
      listeners.delete(id);
      throw error;
    });
  }

  const api = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({
      listen: listen,
      emit: function (event, payload) {
        return invoke('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload });
      },
      emitTo: function (target, event, payload) {
        return invoke('plugin:event|emit_to', {
          target: String(target), event: String(event), payload: payload === undefined ? null : payload
        });
      }
    }),
    app: Object.freeze({
      getName: function () { return invoke('plugin:app|name'); },
      getVersion: function () { return invoke('plugin:app|version'); },
      getIdentifier: function () { return invoke('plugin:app|identifier'); }
    })
  });
  Object.defineProperty(window, GLOBAL, { value: api, enumerable: false, configurable: false, writable: false });
})();
