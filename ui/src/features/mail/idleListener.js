// The root's subscription to the back end's imap_idle event, for as long as
// the root is mounted in either layout. The subscription completes later
// than it is asked for; one that completes after it was ended is ended at
// once.
import { listen } from '../../bridge/index.js';
import { handleImapIdleEvent } from './idleEvents.js';

export function startImapIdleListener(store) {
  let ended = false;
  let unlisten = null;
  listen('imap_idle', (event) => {
    if (!ended) handleImapIdleEvent(store, event.payload);
  }).then(
    (stop) => {
      if (ended) stop();
      else unlisten = stop;
    },
    () => {},
  );
  return () => {
    ended = true;
    if (unlisten) unlisten();
    unlisten = null;
  };
}
