// The working overlay the page shows around a long operation.

// Shows the working overlay with `text` while `operation` runs and returns
// its result; afterwards, also when it failed, the overlay is hidden and
// its text set back.
export async function runWithOverlay(store, text, operation) {
  store.set({ workingOverlayVisible: true, workingText: text });
  try {
    return await operation();
  } finally {
    store.set({ workingOverlayVisible: false, workingText: 'Working...' });
  }
}
