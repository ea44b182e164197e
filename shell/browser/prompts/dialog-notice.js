// Run at the start of every frame's document, in the page's own world: before the page's
// alert, confirm or prompt reaches the engine, the frame survey's world of the same document
// hears which dialog it is, and tells the shell the document's true origin with it (the
// engine names no document when it hands a dialog over). A page can send a notice of its own
// or call a function this script never saw; either way its own origin is what is told.
(function () {
  'use strict';
  const NOTICE = @NOTICE_EVENT@;
  const doc = document;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const CustomEventCtor = CustomEvent;
  const StringCtor = String;
  const apply = Reflect.apply;
  for (const name of ['alert', 'confirm', 'prompt']) {
    const original = window[name];
    if (typeof original !== 'function') continue;
    const wrapped = {
      [name]: function () {
        try {
          const message = arguments.length > 0 ? StringCtor(arguments[0]) : '';
          dispatchEvent.call(doc, new CustomEventCtor(NOTICE, { detail: name + '\n' + message }));
        } catch (error) { /* the engine names the message's faults itself */ }
        return apply(original, this, arguments);
      }
    }[name];
    Object.defineProperty(window, name, { value: wrapped, writable: true, configurable: true, enumerable: true });
  }
})();
