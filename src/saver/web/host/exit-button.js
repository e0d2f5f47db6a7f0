// Adds an exit button to pages that have none of their own (full-screen and
// preview runs). Only a real mouse click posts the exit message.
(function () {
  'use strict';
  function add() {
    if (document.getElementById('btnExit')) return;
    var b = document.createElement('button');
    b.id = 'btnExit';
    b.type = 'button';
    b.tabIndex = -1;
    b.textContent = '退出屏保';
    b.style.cssText = 'position:fixed;top:24px;right:28px;z-index:2147483647;padding:14px 26px;' +
      'border-radius:999px;border:1.5px solid rgba(255,255,255,.55);background:rgba(10,16,28,.62);' +
      'color:#fff;cursor:pointer;font:700 16px/1 "Segoe UI","Microsoft YaHei UI",sans-serif;' +
      'letter-spacing:.16em;box-shadow:0 8px 28px -10px rgba(0,0,0,.85),0 0 20px rgba(125,211,252,.3);';
    b.addEventListener('mousedown', function (e) { e.preventDefault(); });
    b.addEventListener('click', function (e) {
      if (!e.isTrusted || e.detail === 0) return;
      e.preventDefault();
      if (window.chrome && window.chrome.webview) window.chrome.webview.postMessage({ type: 'exit' });
    });
    (document.body || document.documentElement).appendChild(b);
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', add);
  else add();
})();
