// Each row draws only when its own values change: a new status draws no
// row, a tick draws the ticked row, select-all only the rows in view.
import { afterEach, expect, it, vi } from 'vitest';
import { initI18n } from '../../../i18n/index.js';
import { mountPage } from '../../../test/page.jsx';
import { act } from '../../../test/render.js';

const drawn = vi.hoisted(() => ({ rows: 0 }));

vi.mock(import('./MessageRow.jsx'), async (original) => {
  const { MessageRow } = await original();
  const { memo } = await import('react');
  const draw = MessageRow.type;
  return {
    MessageRow: memo((props) => {
      drawn.rows += 1;
      return draw(props);
    }),
  };
});

initI18n();

let page;
afterEach(() => page?.view.unmount());

const header = (uid) => ({ uid, subject: `S${uid}`, from: 'F', date: 'D', seen: false, flagged: false, folder: 'INBOX' });

it('a status change draws no row; a tick draws one; select-all draws the rows in view only', async () => {
  const headers = Array.from({ length: 2000 }, (_, i) => header(2000 - i));
  page = await mountPage({ state: { loadedHeaders: headers } });
  const rows = page.view.container.querySelectorAll('tr[role="row"]');
  expect(rows.length).toBeGreaterThan(10);
  expect(rows.length).toBeLessThan(60);
  drawn.rows = 0;
  await act(async () => page.store.set({ statusText: 'Fetching headers from INBOX...' }));
  await act(async () => page.store.set({ statusText: 'Loaded 2000 headers' }));
  expect(drawn.rows).toBe(0);
  await act(async () => rows[3].querySelector('input').click());
  // Strict mode draws each component twice.
  expect(drawn.rows).toBe(2);
  drawn.rows = 0;
  await act(async () => page.view.container.querySelector('input[aria-label="Select all"]').click());
  expect(Object.keys(page.store.get().selectedKeys)).toHaveLength(2000);
  expect(drawn.rows).toBe(2 * (rows.length - 1));
});
