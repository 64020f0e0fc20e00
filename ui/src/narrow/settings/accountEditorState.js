// The narrow account editor's state: the account being edited, the form,
// the result text and the saving flag. A successful save shows "✅" and
// the saved text, reloads the account list (so the next opening starts
// from the stored values) and returns to the accounts page 800 ms later,
// unless the editor or the layout was left first.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { accountUpdate, isOk, messageOf } from '../../api/commands.js';
import { accountUpdateArgs, emptyMobileAccountForm, formFromAccount } from './accountForm.js';

export const SAVED_RETURN_MS = 800;

export function useAccountEditor({ onAccountSaved, showAccountsPage }) {
  const { t } = useTranslation();
  const [editingAccount, setEditingAccount] = useState(null);
  const [form, setForm] = useState(emptyMobileAccountForm);
  const [saveResult, setSaveResult] = useState('');
  const [saving, setSaving] = useState(false);
  const returnTimer = useRef(null);

  const cancelReturn = useCallback(() => {
    if (returnTimer.current !== null) clearTimeout(returnTimer.current);
    returnTimer.current = null;
  }, []);
  useEffect(() => cancelReturn, [cancelReturn]);

  function open(account) {
    cancelReturn();
    setEditingAccount(account);
    setForm(formFromAccount(account));
    setSaveResult('');
  }

  const setField = (name, value) => setForm((current) => ({ ...current, [name]: value }));

  async function save() {
    if (!editingAccount) return;
    setSaving(true);
    setSaveResult('');
    try {
      const answer = await accountUpdate(accountUpdateArgs(editingAccount.id, form));
      if (isOk(answer)) {
        setSaveResult(`✅ ${t('actions.saved')}`);
        onAccountSaved?.();
        cancelReturn();
        returnTimer.current = setTimeout(() => {
          returnTimer.current = null;
          showAccountsPage();
        }, SAVED_RETURN_MS);
      } else {
        setSaveResult(`❌ ${messageOf(answer)}`);
      }
    } catch (error) {
      setSaveResult(`❌ ${String(error)}`);
    } finally {
      setSaving(false);
    }
  }

  return { editingAccount, form, saveResult, saving, open, setField, save, cancelReturn };
}
