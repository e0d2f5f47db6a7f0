// The page side of the host bridge: window.chrome.webview with postMessage and
// "message" events. Messages travel as JSON text in DOM events to the
// host's channel, which lives in a world of its own.
(function () {
  'use strict';
  if (window.chrome && window.chrome.webview) return;
  var listeners = [];
  var webview = {
    postMessage: function (message) {
      var text = JSON.stringify(message === undefined ? null : message);
      document.dispatchEvent(new CustomEvent('glimra-host-out', { detail: text }));
    },
    addEventListener: function (type, fn) {
      if (type === 'message' && typeof fn === 'function') listeners.push(fn);
    },
    removeEventListener: function (type, fn) {
      var i = listeners.indexOf(fn);
      if (type === 'message' && i >= 0) listeners.splice(i, 1);
    }
  };
  document.addEventListener('glimra-host-in', function (e) {
    var data;
    try { data = JSON.parse(String(e.detail)); } catch (x) { return; }
    var event = { data: data, source: webview };
    listeners.slice().forEach(function (fn) {
      try { fn(event); } catch (x) { setTimeout(function () { throw x; }); }
    });
  });
  if (!window.chrome) window.chrome = {};
  window.chrome.webview = webview;
})();
