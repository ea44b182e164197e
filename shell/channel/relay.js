// The shell's relay, run in an isolated script world of every frame. Page scripts cannot see
// or alter anything here: this world's `location`, `JSON` and message handler are its own. In
// the top-level frame it forwards the page API's calls with the document's own address and
// token; in the others it only watches for frames that could join the top document.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[@RELAY_HANDLER@];
  if (!channel) return;
  if (window !== window.top) {
    watchFrame();
    return;
  }

  const CALL = @CALL_EVENT@;
  const REPLY = @REPLY_EVENT@;
  const RELAXED = 'domain-relaxed';
  // document.open() runs this script again in the same document, which keeps its token; the
  // mark lives on this world's view of the document, out of the page's reach.
  const reopened = document.__webshellRelayed === true;
  document.__webshellRelayed = true;
  const token = channel.postMessage({ kind: 'hello', top: window === window.top, reopened: reopened });
  // Events from the shell name the document they are for; this world's global is out of the
  // page's reach.
  // Once it is known, calls go out at once instead of each waiting on the promise.
  let documentToken = null;
  token.then(function (value) {
    documentToken = value;
    globalThis.__webshellDocumentToken = value;
  });
  // Bodies longer than this cross as a structured value when they can (see below).
  const LARGE_TEXT = 64 * 1024;

  // Lone UTF-16 surrogates are no text; they become U+FFFD as a JSON reader would make them.
  const LONE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  function wellFormed(string) {
    return typeof string.toWellFormed === 'function' ? string.toWellFormed() : string.replace(LONE, '\uFFFD');
  }

  // The same object with well-formed strings when it is a plain object whose members are all
  // null, booleans or strings; undefined otherwise. A number would cross as a double, no
  // longer as the page wrote it (18446744073709551615, 9007199254740993, 1e3 and 5.0 are
  // judged on their text), and a name with U+0000 inside would be cut there on the way:
  // such bodies cross as their JSON text.
  function flatWellFormed(value) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return undefined;
    const out = {};
    const names = Object.keys(value);
    for (let i = 0; i < names.length; i++) {
      const member = value[names[i]];
      if (member !== null && (typeof member === 'object' || typeof member === 'number')) return undefined;
      if (names[i].indexOf('\u0000') >= 0) return undefined;
      out[wellFormed(names[i])] = typeof member === 'string' ? wellFormed(member) : member;
    }
    return out;
  }

  // Set for good once the page has relaxed its document.domain: from then on frames on other
  // ports or hosts of the domain can reach this document and call as if they were it. The
  // setter of every frame's realm reports a relaxation (even to the same value, which also
  // lifts the port check); a domain that differs from the host shows it in any case, and so
  // does a frame of another origin whose window the engine lets this world read: the two are
  // joined.
  let relaxed = false;
  function domainRelaxed() {
    if (!relaxed && (document.domain !== location.hostname || joinedFrame())) relaxed = true;
    return relaxed;
  }

  // Walks the frame tree as window indexing shows it (frames in shadow trees are not in it).
  // A window of another origin denies its `origin` unless document.domain joined it with us.
  const MOST_FRAMES = 1000;
  function joinedFrame() {
    const own = String(self.origin);
    const pending = [window];
    let visited = 0;
    while (pending.length > 0) {
      const win = pending.pop();
      let count = 0;
      try { count = win.length; } catch (error) { count = 0; }
      for (let i = 0; i < count; i++) {
        if (++visited > MOST_FRAMES) return true;
        let child = null;
        try { child = win[i]; } catch (error) { child = null; }
        if (!child) continue;
        let origin = null;
        try { origin = String(child.origin); } catch (error) { origin = null; }
        if (origin !== null && origin !== own) return true;
        pending.push(child);
      }
    }
    return false;
  }

  function reply(id, text) {
    // text is the shell's JSON object text; splice the call id in front of its members.
    const detail = '{"id":' + id + ',' + text.slice(1);
    document.dispatchEvent(new CustomEvent(REPLY, { detail: detail }));
  }

  document.addEventListener(CALL, function (event) {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    if (detail === RELAXED) {
      relaxed = true;
      return;
    }
    const split = detail.indexOf('\n');
    if (split < 0) return;
    let header;
    try { header = JSON.parse(detail.slice(0, split)); } catch (error) { return; }
    const id = header && header.id;
    if (!Number.isSafeInteger(id)) return;
    // Tells the page API that the call was taken and will be answered, so that it never waits
    // for an answer from a relay that did not see the call.
    event.preventDefault();
    const body = detail.slice(split + 1);
    const bytes = header.kind === 'bytes';
    let args = null;
    if (!bytes) {
      try { args = JSON.parse(body); } catch (error) {
        reply(id, '{"ok":false,"error":"the arguments are not valid JSON"}');
        return;
      }
    }
    // `origin` is the document's security origin, which is opaque ("null") for a sandboxed
    // document whatever its address says.
    const call = {
      kind: 'call', token: '', href: location.href, top: window === window.top, origin: String(self.origin),
      relaxed: domainRelaxed(), cmd: String(header.cmd), bodyKind: bytes ? 'bytes' : 'json'
    };
    // Most calls cross as one string, the call's JSON line and the body text after it: one
    // string crosses to the shell far faster than an object of as many members. A large flat
    // object of plain values crosses as a structured value instead: the engine's own JSON
    // parser is far faster on large bodies than a native parse of the text.
    let flat;
    if (!bytes && body.length > LARGE_TEXT) flat = flatWellFormed(args);
    if (flat !== undefined) {
      call.bodyKind = 'flat';
      call.body = '';
      call.args = flat;
    }
    const send = function (value) {
      call.token = typeof value === 'string' ? value : '';
      return channel.postMessage(flat === undefined ? JSON.stringify(call) + '\n' + body : call);
    };
    let answer;
    try {
      answer = documentToken === null ? token.then(send) : send(documentToken);
    } catch (error) {
      answer = Promise.reject(error);
    }
    answer.then(function (text) {
      reply(id, typeof text === 'string' && text[0] === '{' ? text : '{"ok":false,"error":"no answer"}');
    }, function (error) {
      reply(id, JSON.stringify({ ok: false, error: String(error && error.message ? error.message : error) }));
    });
  });

  // A frame of another origin whose host shares a domain with the top's may join it through
  // document.domain and then call in its name. The top's relay sees such a frame only through
  // window indexing, which leaves out frames in shadow trees: such a frame is told to the
  // shell before any script of its document runs, and messages from one page process reach
  // the shell in order, so before any call it makes. A frame that goes tells it as it goes
  // where the engine lets it (not when its element is removed): until then, and for good
  // once it is seen joined, the document's calls are refused.
  function watchFrame() {
    const ancestors = location.ancestorOrigins;
    const topOrigin = ancestors && ancestors.length > 0 ? String(ancestors[ancestors.length - 1]) : '';
    const own = String(self.origin);
    if (own === topOrigin) return;
    const id = String(Math.random()).slice(2) + ':' + String(performance.now());
    if (sharesDomain(hostOf(own), hostOf(topOrigin)) && !indexedByParent())
      channel.postMessage({ kind: 'frame', id: id, hidden: true });
    addEventListener('pagehide', function () {
      let joined = false;
      try { joined = String(window.top.location.href).length > 0; } catch (error) { joined = false; }
      channel.postMessage({ kind: 'frame', id: id, gone: true, joined: joined });
    });
  }

  function hostOf(origin) {
    try { return new URL(origin).hostname; } catch (error) { return ''; }
  }

  // Whether document.domain could give both documents one domain: the same host, or hosts that
  // end in the same two labels (wider than the engine's rule, which also knows public suffixes).
  function sharesDomain(a, b) {
    if (a === '' || b === '') return false;
    if (a === b) return true;
    const literal = /^[0-9.]+$|:/;
    if (literal.test(a) || literal.test(b)) return false;
    const tail = function (host) { return host.split('.').slice(-2).join('.'); };
    return a.indexOf('.') >= 0 && b.indexOf('.') >= 0 && tail(a) === tail(b);
  }

  function indexedByParent() {
    try {
      const parentWindow = window.parent;
      for (let i = 0; i < parentWindow.length; i++)
        if (parentWindow[i] === window) return true;
    } catch (error) { /* unreadable: counted as out of sight */ }
    return false;
  }
})();