(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  function command(name) {
    return function () { return invoke('plugin:os|' + name, {}); };
  }
  Object.defineProperty(shell, 'os', {
    enumerable: true,
    value: Object.freeze({
      platform: command('platform'),
      arch: command('arch'),
      version: command('version'),
      family: command('family'),
      type: command('os_type'),
      locale: command('locale'),
      exeExtension: command('exe_extension'),
      hostname: command('hostname'),
      eol: '\n',
    }),
  });
})();
