// The relay, in the shell's own script world of the top frame only: page calls arrive as an event on
// the document and go on to the shell's message handler, which exists in this world alone, so scripts of
// sub-frames (which never get this relay) cannot reach it.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.__shell__;
  if (!handler) return;
  document.addEventListener('__shell_invoke__', function (event) {
    if (typeof event.detail === 'string') handler.postMessage(event.detail);
  });
})();
