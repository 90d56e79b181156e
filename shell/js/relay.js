// The relay, in the shell's own script world of the top frame only: page calls arrive as an event on
// the document and go on to the shell's message handler, which exists in this world alone, so scripts of
// sub-frames (which never get this relay) cannot reach it. The handler replies to each call; the reply (the
// answer's text) goes back to the page's API as an event on the document.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.__shell__;
  if (!handler) return;
  function answer(text) {
    if (typeof text === 'string') document.dispatchEvent(new CustomEvent('__shell_answer__', { detail: text }));
  }
  function dropped() {}  // a call the shell dropped (malformed, or its page gone): nothing waits for it
  document.addEventListener('__shell_invoke__', function (event) {
    if (typeof event.detail !== 'string') return;
    handler.postMessage(event.detail).then(answer, dropped);
  });
})();
