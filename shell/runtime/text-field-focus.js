// Tells the shell, once per document, that a text field took the focus: the spell checker's
// dictionaries are read then rather than on the way to the first frames. Runs in an isolated
// script world of every frame, so the page can neither see nor fake it.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__HANDLER__;
  if (!handler) return;
  // Types of <input> whose text the engine checks, and an empty or unknown type counts as text.
  const checked = new Set(['text', 'search', '']);
  const known = new Set(['button', 'checkbox', 'color', 'date', 'datetime-local', 'email', 'file', 'hidden',
                         'image', 'month', 'number', 'password', 'radio', 'range', 'reset', 'submit', 'tel',
                         'time', 'url', 'week']);
  const isTextField = (node) => {
    if (!node || node.nodeType !== Node.ELEMENT_NODE) return false;
    if (node.isContentEditable) return true;
    if (node.localName === 'textarea') return true;
    if (node.localName !== 'input') return false;
    const type = (node.getAttribute('type') || '').toLowerCase();
    return checked.has(type) || !known.has(type);
  };
  // A focus inside a closed shadow root reaches us with its host as the target and nothing of
  // the inner tree on the path; a custom element's host with no open root may hold a field.
  const hidesAField = (node) =>
    node && node.nodeType === Node.ELEMENT_NODE && node.localName.includes('-') && !node.shadowRoot;
  const onFocusIn = (event) => {
    const path = event.composedPath();
    if (!path.some(isTextField) && !hidesAField(event.target)) return;
    window.removeEventListener('focusin', onFocusIn, true);
    handler.postMessage(true);
  };
  window.addEventListener('focusin', onFocusIn, true);
})();
