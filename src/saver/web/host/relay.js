// The host's side of the bridge (its own script world): relays page messages
// to the web channel object and host messages back to the page. Messages
// posted before the channel is up are queued.
(function () {
  'use strict';
  var queue = [];
  var host = null;
  document.addEventListener('glimra-host-out', function (e) {
    var text = String(e.detail);
    if (host) host.postMessage(text); else queue.push(text);
  });
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) { setTimeout(connect, 10); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      host = channel.objects.glimraHost;
      host.messageToPage.connect(function (text) {
        document.dispatchEvent(new CustomEvent('glimra-host-in', { detail: String(text) }));
      });
      var pending = queue;
      queue = [];
      pending.forEach(function (text) { host.postMessage(text); });
    });
  }
  connect();
})();
