// Renders React elements into jsdom for unit tests and cleans up after.
import { act } from 'react';
import { createRoot } from 'react-dom/client';

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

// Taken before any test fakes the timers, so settling works either way.
const realSetTimeout = globalThis.setTimeout;

export async function render(element) {
  const container = document.createElement('div');
  document.body.appendChild(container);
  const root = createRoot(container);
  await act(async () => root.render(element));
  return {
    container,
    async unmount() {
      await act(async () => root.unmount());
      container.remove();
    },
  };
}

// Lets pending promise callbacks and the updates they cause run.
export async function settle() {
  await act(async () => {
    await new Promise((resolve) => realSetTimeout(resolve, 0));
  });
}

export { act };
