(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  Object.defineProperty(shell, 'clipboardManager', {
    enumerable: true,
    value: Object.freeze({
      readText: function () { return invoke('plugin:clipboard-manager|read_text', {}); },
      writeText: function (text) { return invoke('plugin:clipboard-manager|write_text', { text: String(text) }); },
    }),
  });
})();
