// The shell's relay, run in an isolated script world of the top-level frame only. Page scripts
// cannot see or alter anything here: this world's `location`, `JSON` and message handler are
// its own. It forwards the page API's calls with the document's own address and token.
(function () {
  'use strict';
  if (window !== window.top) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.webshellChannel;
  if (!channel) return;

  const CALL = '__korvi_shell_call';
  const REPLY = '__korvi_shell_reply';
  const token = channel.postMessage({ kind: 'hello', top: window === window.top });
  // Events from the shell name the document they are for; this world's global is out of the
  // page's reach.
  token.then(function (value) { globalThis.__webshellDocumentToken = value; });

  function reply(id, text) {
    // text is the shell's JSON object text; splice the call id in front of its members.
    const detail = '{"id":' + id + ',' + text.slice(1);
    document.dispatchEvent(new CustomEvent(REPLY, { detail: detail }));
  }

  document.addEventListener(CALL, function (event) {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const split = detail.indexOf('\n');
    if (split < 0) return;
    let header;
    try { header = JSON.parse(detail.slice(0, split)); } catch (error) { return; }
    const id = header && header.id;
    if (!Number.isSafeInteger(id)) return;
    const body = detail.slice(split + 1);
    token.then(function (value) {
      return channel.postMessage({
        kind: 'call',
        token: typeof value === 'string' ? value : '',
        href: location.href,
        top: window === window.top,
        cmd: String(header.cmd),
        bodyKind: header.kind === 'bytes' ? 'bytes' : 'json',
        body: body
      });
    }).then(function (text) {
      reply(id, typeof text === 'string' && text[0] === '{' ? text : '{"ok":false,"error":"no answer"}');
    }, function (error) {
      reply(id, JSON.stringify({ ok: false, error: String(error && error.message ? error.message : error) }));
    });
  });
})();
