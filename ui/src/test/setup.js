// jsdom has no CSS.supports; this stand-in accepts what jsdom's style
// parser keeps, which is close enough for the page's checks in unit tests
// (the real one is tested in Chromium).
if (typeof globalThis.CSS?.supports !== 'function') {
  globalThis.CSS = {
    supports(property, value) {
      const probe = document.createElement('div');
      probe.style.setProperty(property, value);
      return probe.style.getPropertyValue(property) !== '';
    },
  };
}
