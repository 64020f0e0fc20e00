// The security warning above a plain-text body, drawn as the body viewer
// draws it above an HTML one: a phishing warning must not depend on the
// body's format. Shown when the level is not "safe" and there are reasons.
export function SecurityWarning({ level, reasons }) {
  const list = Array.isArray(reasons) ? reasons : [];
  if (level === 'safe' || list.length === 0) return null;
  const colours =
    level === 'danger'
      ? { color: '#842029', background: '#fff5f5', border: '1px solid #f5c2c7' }
      : { color: '#856404', background: '#fff3cd', border: '1px solid #ffc107' };
  return (
    <div data-testid="security-warning" role="alert" style={{ ...colours, borderRadius: 0, padding: 10, fontSize: 13 }}>
      <div style={{ fontWeight: 700, marginBottom: 4 }}>⚠️ Security Warning</div>
      {list.map((reason, index) => (
        <div key={index} style={{ paddingLeft: 16 }}>{`• ${reason}`}</div>
      ))}
      <div style={{ marginTop: 8, fontSize: 14 }}>
        Be cautious with links and attachments from unknown or suspicious senders.
      </div>
    </div>
  );
}
