// A top-level document with an opaque origin (one served with a sandboxing
// Content-Security-Policy) that asks for notification permission makes the engine abort the
// whole window process, before any of the shell's handlers is asked. Such a document could
// never be granted notifications, so it is told "denied" here. The answer cannot be taken
// back by the page: the property stays fixed, and a frame's own copy of the function asks as
// a frame, which the engine refuses without harm.
(() => {
  if (self.origin !== 'null' || typeof Notification !== 'function') return;
  const requestPermission = function requestPermission(callback) {
    if (typeof callback === 'function') queueMicrotask(() => callback('denied'));
    return Promise.resolve('denied');
  };
  Object.defineProperty(Notification, 'requestPermission',
                        {value: requestPermission, writable: false, enumerable: true, configurable: false});
})();
