// Desktop bridge: answers the panel's speech window messages with native speech.
//
// The panel posts its "korvi.tts.*" requests to its parent window; at the top level that is
// its own window, so the messages come back here. Runs at the start of every top-level
// document of the main window, before the document's own scripts.
(function () {
  'use strict';

  // A document runs the script once; a second run must not add a second listener.
  if (window.__KORVI_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__KORVI_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__KORVI_DESKTOP__ = true;

  // Written in at build time.
  var PLATFORM_DOMAIN = "@KORVI_PLATFORM_DOMAIN_LITERAL@";

  var PREFIX = 'korvi.tts.';
  var MAX_TEXT = 400;  // UTF-16 code units
  var DEFAULT_LANG = 'fa-IR';
  var DEFAULT_RATE = 1.0;

  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  // Scheme and port are not looked at: the platform's hosts and the loopback names are
  // trusted on any of them.
  function isTrustedOrigin(origin) {
    if (origin === window.location.origin) return true;
    var host;
    try {
      host = new URL(origin).hostname;
    } catch (e) {
      return false;
    }
    if (host === PLATFORM_DOMAIN) return true;
    // The dot keeps a domain that merely shares the last letters (evilkorvi.io) out.
    var suffix = '.' + PLATFORM_DOMAIN;
    if (host.length >= suffix.length && host.slice(host.length - suffix.length) === suffix) return true;
    return host === 'localhost' || host === '127.0.0.1';
  }

  // Looked up on every call, never kept: the shell's page API may be published after this
  // script has run, or not at all.
  function invoke(command, args) {
    try {
      var shell = window.__KORVI_SHELL__;
      if (shell && shell.core && typeof shell.core.invoke === 'function') {
        return shell.core.invoke(command, args);
      }
    } catch (e) {
      // A missing or broken page API means no native speech, never an error in the page.
    }
    return null;
  }

  // Asks the native side once per document. While that answer is outstanding every further
  // request sees "unavailable", so only the request that started the probe is served by it.
  function probeNativeTts() {
    if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    var pending = invoke('tts_available', {});
    if (!pending || typeof pending.then !== 'function') {
      nativeTtsAvailable = false;
      return Promise.resolve(false);
    }
    return pending.then(function (answer) {
      nativeTtsAvailable = !!answer;
      return nativeTtsAvailable;
    }, function () {
      nativeTtsAvailable = false;
      return false;
    });
  }

  function speak(data) {
    // Cut first, then trim: the cut may leave white space at the end that trim removes.
    var text = typeof data.text === 'string' ? data.text.slice(0, MAX_TEXT).trim() : '';
    if (!text) return;
    var lang = typeof data.lang === 'string' ? data.lang : DEFAULT_LANG;
    var rate = typeof data.rate === 'number' && data.rate > 0 && data.rate <= 2 ? data.rate : DEFAULT_RATE;
    probeNativeTts().then(function (available) {
      if (available) invoke('tts_speak', { text: text, lang: lang, rate: rate });
    });
  }

  function stop() {
    // Without a positive probe there is nothing native to silence.
    if (nativeTtsAvailable) invoke('tts_stop', {});
  }

  function ping(ev) {
    var source = ev.source;
    var origin = ev.origin;
    probeNativeTts().then(function (available) {
      // No answer at all means "no native speech": the panel keeps its own speech output.
      if (!available) return;
      try {
        // "null" is no origin a message can be addressed to.
        (source || window).postMessage({ type: PREFIX + 'pong' }, origin === 'null' ? '*' : origin);
      } catch (e) {
        // The asking frame may be gone or refuse the message; the panel then hears nothing.
      }
    });
  }

  window.addEventListener('message', function (ev) {
    var data = ev.data;
    if (!data || typeof data.type !== 'string' || data.type.slice(0, PREFIX.length) !== PREFIX) return;
    if (!isTrustedOrigin(ev.origin)) return;
    switch (data.type) {
      case PREFIX + 'speak': speak(data); break;
      case PREFIX + 'stop': stop(); break;
      case PREFIX + 'ping': ping(ev); break;
      default: break;  // our own pong coming back, or a type this bridge does not know
    }
  });
})();
