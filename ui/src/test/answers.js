// The two ways a call can fail, as rows of a test table: refused (ok false
// with the back end's message) and rejected (the call site's lead and the
// rejection's text). Each row: [kind, answer, the status it should show].
export const failureCases = (refused, lead, rejection = 'gone') => [
  ['refused', () => ({ ok: false, message: refused }), refused],
  [
    'rejected',
    () => {
      throw rejection;
    },
    `${lead}${rejection}`,
  ],
];
