// Run at the start of every frame's document (never the top's), in the frame survey's script
// world, where the page cannot reach: tells the shell that a document of this origin is in
// a frame, and whose origin the frame's parent is (`location.ancestorOrigins` comes from the
// engine), and again when the document goes. The engine runs it in frames the top document
// cannot see, a closed shadow root's among them.
(function () {
  'use strict';
  if (window === window.top) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[@HANDLER@];
  if (!channel) return;
  const ancestors = location.ancestorOrigins;
  const id = String(Math.random()).slice(2) + ':' + String(performance.timeOrigin) + ':' + String(performance.now());
  channel.postMessage({
    kind: 'here', id: id, origin: String(self.origin),
    parent: ancestors && ancestors.length > 0 ? String(ancestors[0]) : ''
  });
  addEventListener('pagehide', function () { channel.postMessage({ kind: 'gone', id: id }); });
})();
