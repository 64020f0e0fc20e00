// The page's key of one message: account id ("noacct" when empty), mailbox
// (trimmed, "INBOX" when empty) and UID, joined by ":".
export function makeMessageKey(accountId, mailbox, uid) {
  const box = String(mailbox ?? '').trim();
  return `${accountId || 'noacct'}:${box === '' ? 'INBOX' : box}:${uid}`;
}

// The UID of a key with exactly three parts, else null. (The parts are
// found by their two separators rather than by splitting, as the status
// line reads the UID of every ticked key.)
export function uidFromMessageKey(key) {
  const text = String(key);
  const first = text.indexOf(':');
  const second = first === -1 ? -1 : text.indexOf(':', first + 1);
  if (second === -1 || text.indexOf(':', second + 1) !== -1) return null;
  const uid = Number(text.slice(second + 1));
  return Number.isFinite(uid) ? uid : null;
}

// The UIDs of the ticked messages (a key without a readable UID gives
// none), worked out once per selection map: the status line reads them on
// every change of the state, and a selection can hold thousands of keys.
const uidsBySelection = new WeakMap();

export function selectedUidsOf(selectedKeys) {
  const selection = selectedKeys ?? {};
  const known = uidsBySelection.get(selection);
  if (known) return known;
  const uids = [];
  for (const key in selection) {
    if (selection[key] !== true) continue;
    const uid = uidFromMessageKey(key) ?? 0;
    if (uid !== 0) uids.push(uid);
  }
  Object.freeze(uids);
  uidsBySelection.set(selection, uids);
  return uids;
}
