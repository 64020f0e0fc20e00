// Message composition's effect of the application root: a mail link
// clicked in a message body raises the window event "open-compose", which
// starts a message to its address. Listening from mount to unmount.
import { useEffect } from 'react';
import { startMessageTo } from './index.js';

export const OPEN_COMPOSE = 'open-compose';

export function useComposeEffects(store) {
  useEffect(() => {
    const onOpenCompose = (event) => {
      const to = event?.detail?.to;
      startMessageTo(store, typeof to === 'string' ? to.trim() : '');
    };
    window.addEventListener(OPEN_COMPOSE, onOpenCompose);
    return () => window.removeEventListener(OPEN_COMPOSE, onOpenCompose);
  }, [store]);
}
