import { describe, expect, test } from 'vitest';
import {
  MAX_IN_FLIGHT,
  MAX_PER_FRAME,
  TOO_MANY_IMAGES,
  countFailure,
  createImageQueue,
  rejectionMessage,
  resultMessage,
} from './imageQueue.js';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

// A fetch whose answers the test gives, one call at a time.
function heldFetch() {
  const calls = [];
  const fetch = (request) =>
    new Promise((resolve, reject) => {
      calls.push({ request, resolve, reject });
    });
  return { calls, fetch };
}

const request = (i) => ({ imgId: `remote-img-${i}-a`, url: `https://a.test/${i}.png`, width: null, height: null, styleHint: '' });

describe('the image queue of one frame', () => {
  test('six in flight at most, started in order as answers come', async () => {
    const { calls, fetch } = heldFetch();
    const posted = [];
    const queue = createImageQueue({ fetch, post: (m) => posted.push(m) });
    for (let i = 0; i < 10; i += 1) queue.request(request(i));
    expect(MAX_IN_FLIGHT).toBe(6);
    expect(calls.map((c) => c.request.imgId)).toEqual([0, 1, 2, 3, 4, 5].map((i) => `remote-img-${i}-a`));
    calls[2].resolve({ ok: true, blocked: false, dataUrl: 'data:image/png;base64,AA', width: 1, height: 1 });
    calls[0].reject('Image fetch failed: refused');
    await flush();
    expect(calls.map((c) => c.request.imgId).slice(6)).toEqual(['remote-img-6-a', 'remote-img-7-a']);
    expect(queue.inFlight).toBe(6);
    expect(posted).toEqual([
      { type: 'remote-image-result', imgId: 'remote-img-2-a', ok: true, blocked: false, reason: null, reasonKind: null,
        dataUrl: 'data:image/png;base64,AA', mimeType: null, finalUrl: null, width: 1, height: 1 },
      { type: 'remote-image-result', imgId: 'remote-img-0-a', ok: false, blocked: true,
        reason: 'Image fetch failed: refused', reasonKind: null, dataUrl: null },
    ]);
  });

  test('after 200 requests the rest are answered blocked without a fetch', async () => {
    const { calls, fetch } = heldFetch();
    const posted = [];
    const queue = createImageQueue({ fetch, post: (m) => posted.push(m) });
    for (let i = 0; i < 203; i += 1) queue.request(request(i));
    expect(MAX_PER_FRAME).toBe(200);
    expect(posted.map((m) => [m.imgId, m.blocked, m.reason])).toEqual(
      [200, 201, 202].map((i) => [`remote-img-${i}-a`, true, TOO_MANY_IMAGES]),
    );
    for (let round = 0; round < 40; round += 1) {
      for (const call of calls.splice(0)) call.resolve({ ok: false, blocked: true, reason: 'no' });
      await flush();
    }
    expect(posted.length).toBe(203);
    expect(queue.inFlight).toBe(0);
  });

  test('once cancelled nothing queued is sent and no answer is passed on', async () => {
    const { calls, fetch } = heldFetch();
    const posted = [];
    const queue = createImageQueue({ fetch, post: (m) => posted.push(m) });
    for (let i = 0; i < 9; i += 1) queue.request(request(i));
    queue.cancel();
    for (const call of calls) call.resolve({ ok: true, dataUrl: 'data:,' });
    await flush();
    queue.request(request(20));
    await flush();
    expect(calls.length).toBe(6);
    expect(posted).toEqual([]);
  });

  test('a fetch that throws is answered as a rejection; empty fields become null', async () => {
    const posted = [];
    const queue = createImageQueue({
      fetch: () => {
        throw '';
      },
      post: (m) => posted.push(m),
    });
    queue.request(request(1));
    await flush();
    expect(posted).toEqual([rejectionMessage('remote-img-1-a', 'Image fetch failed')]);
    expect(resultMessage('x', { ok: 1, blocked: 0, reason: '', finalUrl: 'https://f', width: 0 })).toEqual({
      type: 'remote-image-result', imgId: 'x', ok: true, blocked: false, reason: null, reasonKind: null, dataUrl: null,
      mimeType: null, finalUrl: 'https://f', width: 0, height: null,
    });
  });

  test('counts the images that could not be loaded by reason, trackers and loaded ones apart', () => {
    const answers = [
      { ok: false, reasonKind: 'address' },
      { ok: false, reasonKind: 'address' },
      { ok: false, reasonKind: 'too_large' },
      { ok: false, reasonKind: 'not_image' },
      { ok: false, reasonKind: 'http_status' },
      { ok: false, reasonKind: 'tracker' },
      { ok: true, reasonKind: null },
    ].map((answer, i) => resultMessage(`i${i}`, { ...answer, dataUrl: answer.ok ? 'data:image/png;base64,AA' : null }));
    answers.push(rejectionMessage('r', 'Image fetch failed: x'));
    expect(answers.reduce(countFailure, {})).toEqual({ address: 2, too_large: 1, not_image: 1, other: 2 });
  });
});
