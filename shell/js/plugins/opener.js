(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  function openUrl(url) { return invoke('plugin:opener|open_url', { url: String(url) }); }
  Object.defineProperty(shell, 'opener', {
    enumerable: true,
    value: Object.freeze({
      openUrl: openUrl,
      openPath: function (path) { return invoke('plugin:opener|open_path', { path: String(path) }); },
      revealItemInDir: function (path) {
        return invoke('plugin:opener|reveal_item_in_dir', { path: String(path) });
      },
    }),
  });

  // A plain click on a link that leaves the page's origin opens in the default browser.
  document.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey ||
        event.altKey) {
      return;
    }
    let node = event.target;
    while (node && !(node.tagName === 'A' && node.href)) node = node.parentElement;
    if (!node) return;
    let target;
    try {
      target = new URL(node.href, document.baseURI);
    } catch (error) {
      return;
    }
    if ((target.protocol !== 'http:' && target.protocol !== 'https:' && target.protocol !== 'mailto:' &&
         target.protocol !== 'tel:') || target.origin === window.location.origin) {
      return;
    }
    event.preventDefault();
    openUrl(target.href).catch(function () {});
  });
})();
