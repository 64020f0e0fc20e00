// Long work cut into slices the page runs between: a generator of steps run
// one step a task, and the clock that tells a step when to yield.

// How long a step runs before it lets the page go on.
export const SLICE_MS = 40;

// A generator's clock: `yield* letPageGoOn()` yields once SLICE_MS have
// passed since the clock was made or the step last resumed.
export function sliceClock() {
  let sliceStart = performance.now();
  return function* letPageGoOn() {
    if (performance.now() - sliceStart < SLICE_MS) return;
    yield;
    sliceStart = performance.now();
  };
}

// A task of its own after the page's pending work (a message port's
// message, which no timer clamping delays).
export function yieldToPage() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// What a generator of steps returns, one step a task, the page running
// between them; resolves with null once `cancelled()` holds, also when the
// work ended in the step during which it stopped being wanted (a short
// piece of work may end in its first step). Between two steps it also
// waits for what `pause()` returns, when that is a promise.
export async function runInSlices(steps, cancelled = () => false, pause = () => null) {
  for (;;) {
    const step = steps.next();
    if (step.done) return cancelled() ? null : step.value;
    await yieldToPage();
    const waiting = pause();
    if (waiting) await waiting;
    if (cancelled()) {
      steps.return();
      return null;
    }
  }
}
