// Loads the stored accounts; when none is active yet, the first one in the
// stored order becomes active. A successful load leaves the status alone.
import { accountList, failureText, isOk, listOf, messageOf } from '../../api/commands.js';

export async function loadAccounts(store) {
  let result;
  try {
    result = await accountList();
  } catch (error) {
    store.set({ statusText: failureText('Account list failed(invoke): ', error) });
    return;
  }
  if (!isOk(result)) {
    store.set({ statusText: messageOf(result, 'Account list failed') });
    return;
  }
  const accounts = listOf(result.accounts);
  store.set((state) => {
    const patch = { accounts };
    if (state.activeAccountId === '' && accounts.length > 0) patch.activeAccountId = accounts[0].id;
    return patch;
  });
}
