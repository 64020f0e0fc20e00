// A one-second mouse drag for the benches, with the page's frame times
// recorded meanwhile: the pointer is pressed at `from`, moved as a mouse
// sends moves (every 8 ms, without waiting for the page) to
// `pointAt(elapsed ms)`, then released. Returns the gaps between the
// frames drawn during the drag and the number of moves sent.
export async function dragFrameGaps(page, from, pointAt) {
  await page.mouse.move(from.x, from.y);
  await page.evaluate(() => {
    window.__frames = [];
    const record = (time) => {
      window.__frames.push(time);
      window.__frameLoop = requestAnimationFrame(record);
    };
    window.__frameLoop = requestAnimationFrame(record);
  });
  await page.mouse.down();
  const cdp = await page.context().newCDPSession(page);
  const sent = [];
  const started = Date.now();
  let moves = 0;
  for (let elapsed = 0; elapsed < 1000; elapsed = Date.now() - started) {
    const { x, y } = pointAt(elapsed);
    sent.push(cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y, button: 'left', buttons: 1 }));
    moves += 1;
    await new Promise((resolve) => setTimeout(resolve, 8));
  }
  await Promise.all(sent);
  await page.mouse.up();
  await cdp.detach();
  const frames = await page.evaluate(() => {
    cancelAnimationFrame(window.__frameLoop);
    return window.__frames;
  });
  return { gaps: frames.slice(1).map((time, i) => time - frames[i]), moves };
}
