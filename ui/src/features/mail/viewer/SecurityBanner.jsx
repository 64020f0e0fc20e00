// The security warning above a message body (HTML or plain text alike):
// shown when the verdict is not "safe" and gives reasons.
const COLOURS = {
  danger: { color: '#842029', background: '#fff5f5', border: '1px solid #f5c2c7' },
  other: { color: '#856404', background: '#fff3cd', border: '1px solid #ffc107' },
};

export function SecurityBanner({ level = 'safe', reasons = [] }) {
  const list = Array.isArray(reasons) ? reasons : [];
  if ((level ?? 'safe') === 'safe' || list.length === 0) return null;
  const colours = level === 'danger' ? COLOURS.danger : COLOURS.other;
  return (
    <div
      role="alert"
      data-testid="security-banner"
      style={{ ...colours, borderRadius: 0, padding: 10, fontSize: 13 }}
    >
      <div style={{ fontWeight: 700, marginBottom: 4 }}>⚠️ Security Warning</div>
      {list.map((reason, index) => (
        <div key={index} style={{ paddingLeft: 16 }}>
          {`• ${reason}`}
        </div>
      ))}
      <div style={{ marginTop: 8, fontSize: 14 }}>
        Be cautious with links and attachments from unknown or suspicious senders.
      </div>
    </div>
  );
}

// How a plain-text body takes its direction: every line (a paragraph to
// the bidi algorithm) from its own first strong character, so an Arabic or
// Hebrew line reads and aligns right to left beside Latin ones; the block
// as a whole from its first strong character.
export const PLAIN_TEXT_DIRECTION = Object.freeze({ dir: 'auto', style: { unicodeBidi: 'plaintext' } });

// A plain-text body with the same warning above it as an HTML body gets.
export function PlainBodyView({ text, securityLevel = 'safe', securityReasons = [] }) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8, flex: 1, minHeight: 0 }}>
      <SecurityBanner level={securityLevel} reasons={securityReasons} />
      <pre
        data-testid="plain-body"
        dir={PLAIN_TEXT_DIRECTION.dir}
        style={{
          ...PLAIN_TEXT_DIRECTION.style,
          margin: 0,
          whiteSpace: 'pre-wrap',
          overflowWrap: 'anywhere',
          fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas',
          fontSize: 18,
          lineHeight: 1.6,
          overflow: 'auto',
          flex: 1,
          minHeight: 0,
        }}
      >
        {text ?? ''}
      </pre>
    </div>
  );
}
