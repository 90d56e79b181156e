(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  function at(level) {
    return function (message) {
      return invoke('plugin:log|log', { level: level, message: String(message) });
    };
  }
  Object.defineProperty(shell, 'log', {
    enumerable: true,
    value: Object.freeze({
      trace: at('trace'),
      debug: at('debug'),
      info: at('info'),
      warn: at('warn'),
      error: at('error'),
    }),
  });
})();
