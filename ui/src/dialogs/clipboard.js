// The whole text to the system clipboard; without a clipboard, or when it
// refuses, nothing happens. Plain script without imports: the host tests
// run this very function in the desktop web view.
export function copyToClipboard(text) {
  try {
    const written = globalThis.navigator?.clipboard?.writeText(text);
    written?.catch?.(() => {});
  } catch {
    // A refused copy is ignored.
  }
}
