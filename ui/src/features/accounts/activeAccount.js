// The AccountSummary of the active account, or null.
export function activeAccountOf(state) {
  if (state.activeAccountId === '') return null;
  return state.accounts.find((account) => account?.id === state.activeAccountId) ?? null;
}
