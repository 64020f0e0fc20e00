// The remote-image requests of one frame: at most MAX_IN_FLIGHT fetches at
// a time, started in the order asked; at most MAX_PER_FRAME per frame (later
// ones answered blocked without a fetch). Once cancelled (the frame was
// replaced or the viewer removed), nothing queued is sent and no answer is
// passed on.
export const MAX_IN_FLIGHT = 6;
export const MAX_PER_FRAME = 200;
export const TOO_MANY_IMAGES = 'Too many remote images';

const textOrNull = (value) => (value === undefined || value === null || value === '' ? null : String(value));
const numberOrNull = (value) => (value === undefined || value === null ? null : value);

// The frame's "remote-image-result" for a fetcher answer.
export function resultMessage(imgId, answer) {
  const a = answer && typeof answer === 'object' ? answer : {};
  return {
    type: 'remote-image-result',
    imgId,
    ok: Boolean(a.ok),
    blocked: Boolean(a.blocked),
    reason: textOrNull(a.reason),
    reasonKind: textOrNull(a.reasonKind),
    dataUrl: textOrNull(a.dataUrl),
    mimeType: textOrNull(a.mimeType),
    finalUrl: textOrNull(a.finalUrl),
    width: numberOrNull(a.width),
    height: numberOrNull(a.height),
  };
}

// ... and for a rejected fetch.
export function rejectionMessage(imgId, error) {
  const reason = error === undefined || error === null || String(error) === '' ? 'Image fetch failed' : String(error);
  return { type: 'remote-image-result', imgId, ok: false, blocked: true, reason, reasonKind: null, dataUrl: null };
}

// The images of a frame that could not be loaded, counted by reason: the
// address guard refused them, they were too large, not an image, or
// anything else that kept them away (HTTP status, a failed fetch, too
// many). Tracking pixels are refused on purpose and not counted.
export const FAILURE_KINDS = ['address', 'too_large', 'not_image', 'other'];

export function countFailure(counts, message) {
  if (message.ok === true && message.dataUrl) return counts;
  if (message.reasonKind === 'tracker') return counts;
  const kind = FAILURE_KINDS.includes(message.reasonKind) ? message.reasonKind : 'other';
  return { ...counts, [kind]: (counts[kind] ?? 0) + 1 };
}

// fetch(request) → Promise of the fetcher's answer; post(message) sends a
// result to the frame. request: {imgId, url, width, height, styleHint}.
export function createImageQueue({ fetch, post, maxInFlight = MAX_IN_FLIGHT, maxPerFrame = MAX_PER_FRAME }) {
  const waiting = [];
  let inFlight = 0;
  let accepted = 0;
  let cancelled = false;

  function pump() {
    while (!cancelled && inFlight < maxInFlight && waiting.length > 0) {
      const request = waiting.shift();
      inFlight += 1;
      let answer;
      try {
        answer = Promise.resolve(fetch(request));
      } catch (error) {
        answer = Promise.reject(error);
      }
      answer
        .then(
          (value) => !cancelled && post(resultMessage(request.imgId, value)),
          (error) => !cancelled && post(rejectionMessage(request.imgId, error)),
        )
        .finally(() => {
          inFlight -= 1;
          pump();
        });
    }
  }

  return {
    request(request) {
      if (cancelled) return;
      if (accepted >= maxPerFrame) {
        post({ ...rejectionMessage(request.imgId, TOO_MANY_IMAGES) });
        return;
      }
      accepted += 1;
      waiting.push(request);
      pump();
    },
    cancel() {
      cancelled = true;
      waiting.length = 0;
    },
    get cancelled() {
      return cancelled;
    },
    get inFlight() {
      return inFlight;
    },
  };
}
