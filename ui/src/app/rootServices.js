// What the mounted root keeps running for as long as it lives (the sync
// loop, the idle listener). React's strict mode mounts the root, unmounts it
// and mounts it again at once; a service is therefore stopped only when no
// mount takes it up again within the same turn, so the double mount leaves
// exactly one service, started once, and a real unmount stops it.
export function acquireService(refs, name, start) {
  let entry = refs.services[name];
  if (entry) {
    entry.holders += 1;
  } else {
    entry = { holders: 1, stop: () => {} };
    refs.services[name] = entry;
    entry.stop = start();
  }
  return () => {
    entry.holders -= 1;
    queueMicrotask(() => {
      if (entry.holders !== 0 || refs.services[name] !== entry) return;
      delete refs.services[name];
      entry.stop();
    });
  };
}
