(function () {
  'use strict';
  var mode = window.__SAVER_MODE__ || 'full';
  if (mode === 'preview') document.body.classList.add('preview');

  function post(obj) {
    if (window.chrome && window.chrome.webview) window.chrome.webview.postMessage(obj);
  }

  var btn = document.getElementById('btnExit');
  if (btn) {
    btn.addEventListener('mousedown', function (e) { e.preventDefault(); });
    btn.addEventListener('click', function (e) {
      if (!e.isTrusted || e.detail === 0) return;
      e.preventDefault();
      post({ type: 'exit' });
    });
  }

  var clock = document.getElementById('clock');
  var clockSub = document.getElementById('clockSub');
  var dateEl = document.getElementById('date');
  var weekdayEl = document.getElementById('weekday');
  var WEEKDAYS = ['星期日', '星期一', '星期二', '星期三', '星期四', '星期五', '星期六'];
  function two(n) { return (n < 10 ? '0' : '') + n; }
  function setText(el, text) { if (el && el.textContent !== text) el.textContent = text; }
  function tick() {
    var now = new Date();
    setText(clock, two(now.getHours()) + ':' + two(now.getMinutes()));
    setText(clockSub, two(now.getSeconds()));
    setText(dateEl, now.getFullYear() + '年' + (now.getMonth() + 1) + '月' + now.getDate() + '日');
    setText(weekdayEl, WEEKDAYS[now.getDay()]);
  }
  tick();
  setInterval(tick, 500);

  var canvas = document.getElementById('particles');
  var ctx = canvas ? canvas.getContext('2d') : null;
  var count = mode === 'preview' ? 28 : 90;
  var particles = [];
  var width = 1, height = 1, scale = 1, last = 0;

  function makeParticle(all) {
    return {
      x: Math.random() * width,
      y: all ? Math.random() * height : height + Math.random() * 40,
      r: 0.5 + Math.random() * 1.8,
      vy: -(0.08 + Math.random() * 0.32),
      vx: (Math.random() - 0.5) * 0.12,
      phase: Math.random() * Math.PI * 2,
      twinkle: 0.4 + Math.random() * 1.2,
      alpha: 0.15 + Math.random() * 0.5
    };
  }
  function resetAll() {
    scale = Math.min(window.devicePixelRatio || 1, 2);
    width = window.innerWidth; height = window.innerHeight;
    if (canvas) {
      canvas.width = Math.max(1, Math.floor(width * scale));
      canvas.height = Math.max(1, Math.floor(height * scale));
    }
    particles = [];
    for (var i = 0; i < count; i++) particles.push(makeParticle(true));
  }
  function frame(now) {
    var dt = last ? Math.min(now - last, 64) : 16;
    last = now;
    if (ctx) {
      ctx.setTransform(scale, 0, 0, scale, 0, 0);
      ctx.clearRect(0, 0, width, height);
      for (var i = 0; i < particles.length; i++) {
        var p = particles[i];
        p.phase += p.twinkle * dt / 1000;
        p.x += p.vx * dt / 16;
        p.y += p.vy * dt / 16;
        if (p.y < -20 || p.x < -20 || p.x > width + 20) { particles[i] = makeParticle(false); continue; }
        var a = p.alpha * (0.55 + 0.45 * Math.sin(p.phase));
        ctx.fillStyle = 'rgba(190, 230, 255, ' + a.toFixed(3) + ')';
        ctx.beginPath();
        ctx.arc(p.x, p.y, p.r, 0, Math.PI * 2);
        ctx.fill();
      }
    }
    requestAnimationFrame(frame);
  }
  var resizeTimer = 0;
  window.addEventListener('resize', function () {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(resetAll, 120);
  });
  document.addEventListener('visibilitychange', function () { if (document.hidden) last = 0; });
  resetAll();
  requestAnimationFrame(frame);
})();
