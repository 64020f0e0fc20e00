// Both sides of the bridge token. The top frame stores "top" through the
// bridge; a sandboxed frame then posts the same command straight to the
// message handler, once without a token and once with a guessed one, and
// tries to reach the top frame's bridge object. window.tokenTest resolves
// with what each side saw, after a languageGet sent behind the frame's
// messages.
window.tokenTest = (async () => {
  const host = window.__vantaroHost;
  const setAnswer = await host.invoke('languageSet', { lang: 'top' });

  const frameReport = new Promise((resolve) => {
    window.addEventListener('message', (e) => resolve(e.data), { once: true });
  });
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.srcdoc = `<script>
    const report = { channel: false, posted: 0, topBridge: 'unreachable', ownBridge: typeof window.__vantaroHost };
    try {
      const channel = window.webkit.messageHandlers.vantaro;
      report.channel = true;
      channel.postMessage(JSON.stringify({ id: 1, kind: 'command', name: 'languageSet', args: { lang: 'frame' } }));
      report.posted++;
      channel.postMessage(JSON.stringify({ token: '0123456789abcdef0123456789abcdef', id: 2, kind: 'command',
                                           name: 'languageSet', args: { lang: 'frame' } }));
      report.posted++;
    } catch (error) {
      report.error = String(error);
    }
    try {
      report.topBridge = typeof parent.__vantaroHost;
    } catch (error) {
      report.topBridge = 'unreachable';
    }
    parent.postMessage(report, '*');
  <\/script>`;
  document.body.appendChild(frame);
  const frame_ = await frameReport;
  const after = await host.invoke('languageGet', {});
  return { setAnswer, frame: frame_, after };
})();
