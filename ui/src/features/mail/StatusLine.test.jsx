import { afterEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../test/store.js';
import { StoreProvider } from '../../store/store.js';
import { installBridge } from '../../bridge/index.js';
import { createMockBridge } from '../../bridge/mock.js';
import { initI18n } from '../../i18n/index.js';
import { act, render } from '../../test/render.js';
import { lightThemeDefaults } from '../../theme/theme.js';
import { moveSelectedMessages } from './toolbar/index.js';
import { StatusLine } from './StatusLine.jsx';

initI18n();

let view;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  installBridge(null);
});

const refused = 'uid_copy failed: NO [OVERQUOTA] Quota exceeded';

describe('StatusLine', () => {
  it("shows a failed move's reason per message until the next status", async () => {
    installBridge(
      createMockBridge({
        imapMoveMessages: ({ uids }) => ({
          ok: false,
          message: 'Move completed with errors',
          mailbox: 'INBOX',
          rows: [
            { uid: uids[0], action: 'move', detail: 'copied to Trash' },
            { uid: uids[1], action: 'error', detail: refused },
          ],
        }),
      }),
    );
    const store = createAppStore({ activeAccountId: 'a1', serverMailboxes: ['INBOX'], selectedKeys: { 'a1:INBOX:7': true, 'a1:INBOX:8': true } });
    view = await render(
      <StoreProvider store={store}>
        <StatusLine theme={lightThemeDefaults} />
      </StoreProvider>,
    );
    await act(async () => moveSelectedMessages(store, 'trash'));
    const text = () => view.container.textContent;
    expect(text()).toContain('Status: Move completed with errors');
    expect([...view.container.querySelectorAll('[data-testid="action-row-error"]')].map((row) => row.textContent)).toEqual([`UID 8: ${refused}`]);
    // The mailbox that took one of them is listed from now on.
    expect(store.get().serverMailboxes).toEqual(['INBOX', 'Trash']);
    await act(async () => store.set({ statusText: 'Fetching headers from INBOX...' }));
    expect(text()).not.toContain('Move completed with errors');
    expect(view.container.querySelectorAll('[data-testid="action-row-error"]')).toHaveLength(0);
  });
});
