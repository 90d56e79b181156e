(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  Object.defineProperty(shell, 'process', {
    enumerable: true,
    value: Object.freeze({
      exit: function (code) { return invoke('plugin:process|exit', { code: code === undefined ? 0 : code }); },
      relaunch: function () { return invoke('plugin:process|restart', {}); },
    }),
  });
})();
