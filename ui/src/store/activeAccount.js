// The AccountSummary of the active account, or null (a value derived from
// the state that several features read).
export function activeAccountOf(state) {
  if (state.activeAccountId === '') return null;
  return state.accounts.find((account) => account?.id === state.activeAccountId) ?? null;
}
