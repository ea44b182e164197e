// Run at the start of every frame's document, in the frame survey's script world, where the
// page cannot reach. In a frame (never the top): tells the shell that a document of this
// origin is there, whose origin the frame's parent is (`location.ancestorOrigins` comes from
// the engine) and whether its element is in a shadow tree, and again when the document goes
// where the engine lets it (navigated, not removed); the engine runs it in frames the top
// document cannot see, a closed shadow root's among them. In every document: passes the
// page's dialog notices on with the document's own origin.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[@HANDLER@];
  if (!channel) return;
  const ancestors = location.ancestorOrigins;
  const parent = ancestors && ancestors.length > 0 ? String(ancestors[0]) : '';
  document.addEventListener(@NOTICE_EVENT@, function (event) {
    if (typeof event.detail !== 'string') return;
    channel.postMessage({ kind: 'dialog', origin: String(self.origin), parent: parent, detail: event.detail });
  });
  if (window === window.top) return;
  const id = String(Math.random()).slice(2) + ':' + String(performance.timeOrigin) + ':' + String(performance.now());
  // Window indexing leaves frames in shadow trees out.
  let indexed = false;
  try {
    for (let i = 0; i < window.parent.length && !indexed; i++) indexed = window.parent[i] === window;
  } catch (error) { indexed = false; }
  channel.postMessage({ kind: 'here', id: id, origin: String(self.origin), parent: parent, inShadowTree: !indexed });
  addEventListener('pagehide', function () { channel.postMessage({ kind: 'gone', id: id }); });
})();
