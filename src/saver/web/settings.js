(function () {
  'use strict';
  var bridge = window.chrome && window.chrome.webview;
  var centerAvailable = false;
  var btnCenter = document.getElementById('btnCenter');
  var btnPreview = document.getElementById('btnPreview');
  var btnClose = document.getElementById('btnClose');
  var hint = document.getElementById('hint');
  var toast = document.getElementById('toast');
  var toastText = document.getElementById('toastText');
  var toastTimer = 0;

  function post(obj) {
    if (bridge) bridge.postMessage(obj);
    else console.log('[settings] post', JSON.stringify(obj));
  }
  function showToast(text, isError) {
    toastText.textContent = text;
    toast.classList.toggle('error', !!isError);
    toast.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(function () { toast.classList.remove('show'); }, 2600);
  }
  function onHostMessage(data) {
    if (typeof data === 'string') {
      try { data = JSON.parse(data); } catch (e) { return; }
    }
    if (!data || !data.type) return;
    if (data.type === 'init') {
      centerAvailable = !!data.centerAvailable;
      btnCenter.disabled = !centerAvailable;
      if (centerAvailable) {
        btnCenter.title = data.centerPath || '';
      } else {
        btnCenter.title = '没有找到 dovrel64';
        hint.classList.add('warn');
        hint.textContent = '没有找到 Dovrel 主程序，请在 Dovrel 设置中心里修改屏保设置。';
      }
    } else if (data.type === 'centerResult') {
      if (!data.ok) showToast('打开设置中心失败：' + (data.msg ? data.msg : '错误码 ' + data.err), true);
    } else if (data.type === 'previewResult') {
      if (data.ok) showToast('预览已启动，点右上角“退出屏保”结束', false);
      else showToast('预览启动失败', true);
    }
  }

  btnCenter.addEventListener('click', function () { if (centerAvailable) post({ type: 'openCenter' }); });
  btnPreview.addEventListener('click', function () { post({ type: 'preview' }); });
  btnClose.addEventListener('click', function () { post({ type: 'close' }); });
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') { e.preventDefault(); post({ type: 'close' }); }
  });
  if (bridge) bridge.addEventListener('message', function (e) { onHostMessage(e.data); });
  post({ type: 'ready' });
})();
