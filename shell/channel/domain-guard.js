// Run at the start of every document of every frame, in the page's own world. Each frame is a
// script realm of its own, with a document.domain setter of its own that may be applied to
// any document of its origin, the top-level one included; a same-origin about:blank frame
// even shares the top document's origin, so relaxing it relaxes the top. Every realm's setter
// tells the top document's relay before it relaxes anything; the relay then refuses the
// document's calls for good. A false report only refuses calls, so anyone may send one.
(function () {
  'use strict';
  const CALL = @CALL_EVENT@;
  const documentPrototype = Document.prototype;
  const property = Object.getOwnPropertyDescriptor(documentPrototype, 'domain');
  if (!property || typeof property.set !== 'function') return;
  const setDomain = property.set;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const CustomEventCtor = CustomEvent;
  const viewOf = Object.getOwnPropertyDescriptor(documentPrototype, 'defaultView').get;

  // The top of `win` is reachable while it is of this realm's origin (or joined with it);
  // `top` and `document` are unforgeable, the page cannot put others in their place.
  function tell(win) {
    try {
      if (win) dispatchEvent.call(win.top.document, new CustomEventCtor(CALL, { detail: 'domain-relaxed' }));
    } catch (error) { /* another origin's top: no document of ours to tell */ }
  }

  Object.defineProperty(documentPrototype, 'domain', {
    configurable: true, enumerable: property.enumerable, get: property.get,
    set: function (value) {
      tell(window);
      let target = null;
      try { target = viewOf.call(this); } catch (error) { target = null; }
      if (target && target !== window) tell(target);
      const result = setDomain.call(this, value);
      // Relaxed, this frame may now reach a top of another origin that relaxed too.
      tell(window);
      return result;
    }
  });
})();
