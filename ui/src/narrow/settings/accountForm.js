// The narrow account editor's form: filled from an account, turned into
// the arguments of accountUpdate, and the Save rule.

export const emptyMobileAccountForm = () => ({
  label: '',
  host: '',
  port: 993,
  username: '',
  password: '',
  useTls: true,
  smtpHost: '',
  smtpPort: 587,
  smtpUsername: '',
  smtpPassword: '',
  smtpUseTls: true,
  displayName: '',
  signature: '',
});

const missing = (value) => value === undefined || value === null;
const text = (value) => (missing(value) ? '' : String(value));
const port = (value, fallback) => (missing(value) ? fallback : Number(value) || 0);
const flag = (value) => (missing(value) ? true : Boolean(value));

// Opening an account: its stored values (texts blank and the rest at the
// form's defaults when missing), passwords empty.
export function formFromAccount(account) {
  return {
    label: text(account.label),
    host: text(account.host),
    port: port(account.port, 993),
    username: text(account.username),
    password: '',
    useTls: flag(account.use_tls),
    smtpHost: text(account.smtp_host),
    smtpPort: port(account.smtp_port, 587),
    smtpUsername: text(account.smtp_username),
    smtpPassword: '',
    smtpUseTls: flag(account.smtp_use_tls),
    displayName: text(account.display_name),
    signature: text(account.signature),
  };
}

// A port field holds the number of its text; an emptied field gives 0.
export function portFromText(value) {
  const number = Number(value);
  return value.trim() === '' || !Number.isFinite(number) ? 0 : number;
}

// The fourteen arguments; an empty password keeps the stored one (null).
export function accountUpdateArgs(id, form) {
  return {
    id,
    label: form.label,
    host: form.host,
    port: form.port,
    username: form.username,
    password: form.password === '' ? null : form.password,
    useTls: form.useTls,
    smtpHost: form.smtpHost,
    smtpPort: form.smtpPort,
    smtpUsername: form.smtpUsername,
    smtpPassword: form.smtpPassword === '' ? null : form.smtpPassword,
    smtpUseTls: form.smtpUseTls,
    displayName: form.displayName,
    signature: form.signature,
  };
}

// Save needs a label, an IMAP host and an IMAP user name, and no save
// running.
export const canSaveAccount = (form, saving) =>
  !saving && form.label !== '' && form.host !== '' && form.username !== '';
