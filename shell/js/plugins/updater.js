(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  Object.defineProperty(shell, 'updater', {
    enumerable: true,
    value: Object.freeze({
      // Resolves with {version, currentVersion, date, body} or null when there is nothing newer.
      check: function () { return invoke('plugin:updater|check', {}); },
      downloadAndInstall: function (onEvent) {
        const channel = new shell.core.Channel();
        if (onEvent) channel.onmessage = onEvent;
        return invoke('plugin:updater|download_and_install', { onEvent: channel });
      },
    }),
  });
})();
