#!/usr/bin/env bash
# Starts or stops the mail servers the tests talk to, all on loopback and
# all under one state directory:
#   scripts/test-servers.sh start <statedir>   writes <statedir>/env.sh
#   scripts/test-servers.sh stop <statedir>
# A test CA and certificates are made per run; SSL_CERT_FILE in env.sh points
# the program at that CA (certificate verification stays on). Dovecot serves
# IMAP with implicit TLS; aiosmtpd (Debian's /usr/bin/python3) serves SMTP.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SERVERS="$ROOT/tests/servers"
PY=/usr/bin/python3

usage() { echo "usage: $0 start|stop <statedir>" >&2; exit 2; }
[ $# -eq 2 ] || usage
action="$1"
STATE="$(cd "$2" && pwd)"

# Users of the IMAP server: a plain one, one whose password holds quotes,
# a backslash, a blank and non-ASCII letters, one for the benchmark, and
# one whose login is a full address (the From address of sent mail).
IMAP_USER=alice IMAP_PASSWORD=alice-secret
ODD_USER=olga ODD_PASSWORD='q"uo\te d ü€ß'
BENCH_USER=bench BENCH_PASSWORD=bench-secret
ADDRESS_USER=carol@example.test ADDRESS_PASSWORD=carol-secret
SMTP_USER=sam SMTP_PASSWORD=sam-secret
EXTRA_USERS="actions nomove message-view watch-tick watch-quiet watch-retry watch-stop watch-restart watch-lockout reader
  jobs-prefetch jobs-sweep jobs-plain jobs-crash compose@example.test mailbox-view narrow contrast
  mailbox-identity host-download host-saves bigbox security store-failures pool shapes hostile
  drift-qresync drift-plain twins-qresync twins-plain"
# The bulk-action and Sent-copy tests (bulk-nomove announces neither MOVE
# nor UIDPLUS) and the sends of bench/session_pool.py.
EXTRA_USERS="$EXTRA_USERS bulk bulk-nomove sent-pool@example.test bench-send@example.test"
# A fresh account as many servers give one: no Sent, Trash or Junk until a
# client creates them. fresh-csu@ announces CREATE-SPECIAL-USE besides
# Dovecot's own capabilities, fresh@ does not; fresh-page@ (compose) and
# fresh-list@ (the message list) are the page's.
EXTRA_USERS="$EXTRA_USERS fresh@example.test fresh-csu@example.test fresh-page@example.test fresh-list@example.test"
# The IDLE watcher coming back after a lost connection or a corrected login.
EXTRA_USERS="$EXTRA_USERS watch-return"
# The tests of moves and deletes cut between their two steps (intents, which
# announces neither MOVE nor UIDPLUS), of the cache writes of the actions
# beside a second instance and on a store that cannot be written (actions-cache).
EXTRA_USERS="$EXTRA_USERS intents actions-cache"
# The page's preparing ahead of the messages likely to be opened next.
EXTRA_USERS="$EXTRA_USERS read-ahead"
# (compose@example.test: the page's compose tests, whose sends need a full
# address as From and a Sent mailbox of their own.)
EXTRA_PASSWORD=extra-secret

make_certs() {
  local ca="$STATE/ca" host="$1" untrusted_host="$2"
  mkdir -p "$ca"
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$ca/ca.key" -out "$ca/ca.pem" -days 3 \
    -subj "/CN=Vantaro test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  # Signs a server certificate for the given subjectAltName with the CA in $1.
  issue() {
    local signer="$1" name="$2" san="$3"
    openssl req "${ec[@]}" -keyout "$ca/$name.key" -out "$ca/$name.csr" -subj "/CN=$name" 2>/dev/null
    printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$san" >"$ca/$name.ext"
    openssl x509 -req -in "$ca/$name.csr" -CA "$ca/$signer.pem" -CAkey "$ca/$signer.key" \
      -CAcreateserial -days 3 -extfile "$ca/$name.ext" -out "$ca/$name.pem" 2>/dev/null
  }
  issue ca server "DNS:localhost,IP:$host"
  # A CA nobody trusts, and a certificate from it that does name its host.
  openssl req -x509 "${ec[@]}" -keyout "$ca/other-ca.key" -out "$ca/other-ca.pem" -days 3 \
    -subj "/CN=Unknown CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  issue other-ca untrusted "IP:$untrusted_host"
  chmod 600 "$ca"/*.key
}

# Waits until an implicit-TLS IMAP server greets with "... ready.".
wait_for_imap() {
  "$PY" - "$1" "$2" "$STATE/ca/ca.pem" <<'PYEOF'
import socket, ssl, sys, time
host, port, ca = sys.argv[1], int(sys.argv[2]), sys.argv[3]
ctx = ssl.create_default_context(cafile=ca)
deadline = time.time() + 30
while True:
    try:
        with socket.create_connection((host, port), timeout=5) as raw:
            with ctx.wrap_socket(raw, server_hostname=host) as s:
                s.settimeout(5)
                data = b""
                while b"\n" not in data or b"ready." not in data:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                if b"ready." in data:
                    sys.exit(0)
    except OSError:
        pass
    if time.time() > deadline:
        sys.exit("IMAP server did not become ready")
    time.sleep(0.2)
PYEOF
}

start() {
  chmod 711 "$STATE"
  eval "$("$PY" "$SERVERS/endpoints.py" "$STATE")"
  make_certs "$EP_HOST" "$EP_UNTRUSTED_HOST"

  # Dovecot
  local dove="$STATE/dovecot"
  mkdir -p "$dove/run" "$dove/state" "$STATE/mail"
  chown nobody:nogroup "$STATE/mail"
  {
    printf '%s:{PLAIN}%s::::::\n' "$IMAP_USER" "$IMAP_PASSWORD"
    printf '%s:{PLAIN}%s::::::\n' "$ODD_USER" "$ODD_PASSWORD"
    printf '%s:{PLAIN}%s::::::\n' "$BENCH_USER" "$BENCH_PASSWORD"
    printf '%s:{PLAIN}%s::::::\n' "$ADDRESS_USER" "$ADDRESS_PASSWORD"
  } >"$dove/users"
  # Users of the mailbox-action and IDLE tests, one per test that counts
  # sessions or logins, each with a raw log of its IMAP sessions (what the
  # client sent after login, in <user>/*.in). The ones named nomove and
  # jobs-plain announce only IMAP4rev1: neither MOVE nor UIDPLUS; the
  # cache-drift tests run as drift-qresync, whose sessions announce Dovecot's
  # CONDSTORE and QRESYNC, and as drift-plain, whose announce neither; the
  # two-instance tests likewise as twins-qresync and twins-plain.
  mkdir -p "$STATE/rawlog"
  local user extra
  for user in $EXTRA_USERS; do
    mkdir -p "$STATE/rawlog/$user"
    extra="userdb_rawlog_dir=$STATE/rawlog/$user"
    case "$user" in nomove | jobs-plain | bulk-nomove | drift-plain | twins-plain | intents) extra="userdb_imap_capability=IMAP4rev1 $extra" ;; esac
    case "$user" in fresh-csu@*) extra="userdb_imap_capability=+CREATE-SPECIAL-USE $extra" ;; esac
    printf '%s:{PLAIN}%s::::::%s\n' "$user" "$EXTRA_PASSWORD" "$extra" >>"$dove/users"
  done
  chown -R nobody:nogroup "$STATE/rawlog"
  chmod 644 "$dove/users"
  sed -e "s|@STATE@|$STATE|g" -e "s|@PORT@|$EP_IMAPS_PORT|g" -e "s|@HOST@|$EP_HOST|g" \
      -e "s|@MISMATCH_HOST@|$EP_MISMATCH_HOST|g" -e "s|@UNTRUSTED_HOST@|$EP_UNTRUSTED_HOST|g" \
      "$SERVERS/dovecot.conf.in" >"$dove/dovecot.conf"
  # Dovecot's daemon keeps the descriptors it started with: give it none
  # of the caller's, so a pipe reading this script's output can end.
  if ! dovecot -c "$dove/dovecot.conf" </dev/null >"$dove/start.log" 2>&1; then
    cat "$dove/start.log" >&2
    exit 1
  fi
  wait_for_imap "$EP_HOST" "$EP_IMAPS_PORT"

  # aiosmtpd
  mkdir -p "$STATE/smtp"
  rm -f "$STATE/smtp/ready"
  nohup "$PY" "$SERVERS/smtp_server.py" "$STATE" </dev/null >"$STATE/smtp/server.log" 2>&1 &
  echo $! >"$STATE/smtp/pid"
  local i
  for i in $(seq 1 150); do
    [ -f "$STATE/smtp/ready" ] && break
    if ! kill -0 "$(cat "$STATE/smtp/pid")" 2>/dev/null; then
      cat "$STATE/smtp/server.log" >&2
      echo "SMTP test server failed to start" >&2
      exit 1
    fi
    sleep 0.1
  done
  [ -f "$STATE/smtp/ready" ] || { echo "SMTP test server did not become ready" >&2; exit 1; }

  {
    q() { printf 'export %s=%q\n' "$1" "$2"; }
    q VANTARO_MAIL_SERVERS 1
    q SSL_CERT_FILE "$STATE/ca/ca.pem"
    q VANTARO_TEST_SERVER_CERT "$STATE/ca/server.pem"
    q VANTARO_TEST_SERVER_KEY "$STATE/ca/server.key"
    q VANTARO_TEST_HOST "$EP_HOST"
    q VANTARO_IMAP_HOST "$EP_HOST"
    q VANTARO_IMAP_PORT "$EP_IMAPS_PORT"
    q VANTARO_IMAP_MISMATCH_HOST "$EP_MISMATCH_HOST"
    q VANTARO_IMAP_UNTRUSTED_HOST "$EP_UNTRUSTED_HOST"
    q VANTARO_IMAP_USER "$IMAP_USER"
    q VANTARO_IMAP_PASSWORD "$IMAP_PASSWORD"
    q VANTARO_IMAP_ODD_USER "$ODD_USER"
    q VANTARO_IMAP_ODD_PASSWORD "$ODD_PASSWORD"
    q VANTARO_IMAP_BENCH_USER "$BENCH_USER"
    q VANTARO_IMAP_BENCH_PASSWORD "$BENCH_PASSWORD"
    q VANTARO_IMAP_ADDRESS_USER "$ADDRESS_USER"
    q VANTARO_IMAP_ADDRESS_PASSWORD "$ADDRESS_PASSWORD"
    q VANTARO_DOVECOT_LOG "$dove/dovecot.log"
    q VANTARO_DOVECOT_CONF "$dove/dovecot.conf"
    q VANTARO_SMTP_HOST "$EP_HOST"
    q VANTARO_SMTP_IMPLICIT_PORT "$EP_SMTP_IMPLICIT_PORT"
    q VANTARO_SMTP_STARTTLS_PORT "$EP_SMTP_STARTTLS_PORT"
    q VANTARO_SMTP_STARTTLS_465_HOST "$EP_SMTP_STARTTLS_465_HOST"
    q VANTARO_SMTP_NO_STARTTLS_PORT "$EP_SMTP_NO_STARTTLS_PORT"
    q VANTARO_SMTP_NO_AUTH_MECHANISM_PORT "$EP_SMTP_NO_AUTH_MECHANISM_PORT"
    q VANTARO_SMTP_NOOP_REFUSED_PORT "$EP_SMTP_NOOP_REFUSED_PORT"
    q VANTARO_SMTP_LOGIN_ONLY_PORT "$EP_SMTP_LOGIN_ONLY_PORT"
    q VANTARO_SMTP_AUTH_LOG "$STATE/smtp/auth.log"
    q VANTARO_SMTP_USER "$SMTP_USER"
    q VANTARO_SMTP_PASSWORD "$SMTP_PASSWORD"
    q VANTARO_SMTP_SPOOL "$STATE/smtp/spool"
  } >"$STATE/env.sh"
  {
    q VANTARO_IMAP_EXTRA_USERS "$EXTRA_USERS"
    q VANTARO_IMAP_EXTRA_PASSWORD "$EXTRA_PASSWORD"
    q VANTARO_IMAP_RAWLOG_DIR "$STATE/rawlog"
  } >>"$STATE/env.sh"
  start_imap4d
  echo "Test servers up: IMAP $EP_HOST:$EP_IMAPS_PORT, SMTP $EP_HOST:465/$EP_SMTP_STARTTLS_PORT" >&2
}

# GNU Mailutils imap4d, a second IMAP server beside Dovecot (no MOVE, no
# UIDPLUS; it shows a session's flag changes to other clients only when
# that session closes its mailbox), with implicit TLS on a free port of the
# main address and one user, imap4d@example.test, from a virtual-domain
# password file. Where imap4d is not installed, env.sh says why instead.
IMAP4D_USER=imap4d@example.test IMAP4D_PASSWORD=imap4d-secret
start_imap4d() {
  local dir="$STATE/imap4d" port
  if ! command -v imap4d >/dev/null 2>&1; then
    printf 'export VANTARO_IMAP4D_MISSING=%q\n' "imap4d is not installed (Debian package mailutils-imap4d)" \
      >>"$STATE/env.sh"
    return 0
  fi
  mkdir -p "$dir/domains" "$dir/mail"
  chown nobody:nogroup "$dir/mail"
  printf '%s:%s:65534:65534::%s:/bin/false\n' "${IMAP4D_USER%@*}" "$(openssl passwd -6 "$IMAP4D_PASSWORD")" \
    "$dir/mail/${IMAP4D_USER%@*}" >"$dir/domains/${IMAP4D_USER#*@}"
  port="$("$PY" -c 'import socket,sys; s=socket.socket(); s.bind((sys.argv[1], 0)); print(s.getsockname()[1])' "$EP_HOST")"
  cat >"$dir/imap4d.conf" <<CONF
logging { syslog false; };
virtdomain { passwd-dir "$dir/domains"; };
auth { authentication generic; authorization virtdomain; };
create-home-dir true;
home-dir-mode 0700;
mailbox { mailbox-pattern "maildir://\${home}/INBOX"; mailbox-type maildir; };
namespace personal { prefix "" { directory "\${home}"; delimiter "/"; mailbox-type maildir; }; };
tls-file-checks { key-file none; cert-file none; ca-file none; };
pidfile "$dir/imap4d.pid";
server $EP_HOST:$port {
  tls-mode connection;
  tls { ssl-certificate-file "$STATE/ca/server.pem"; ssl-key-file "$STATE/ca/server.key"; };
};
CONF
  if ! imap4d --config-file="$dir/imap4d.conf" --daemon </dev/null >"$dir/start.log" 2>&1; then
    cat "$dir/start.log" >&2
    exit 1
  fi
  local i
  for i in $(seq 1 100); do
    "$PY" -c 'import socket,sys; socket.create_connection((sys.argv[1], int(sys.argv[2])), 1).close()' \
      "$EP_HOST" "$port" 2>/dev/null && break
    sleep 0.1
  done
  {
    q() { printf 'export %s=%q\n' "$1" "$2"; }
    q VANTARO_IMAP4D_HOST "$EP_HOST"
    q VANTARO_IMAP4D_PORT "$port"
    q VANTARO_IMAP4D_USER "$IMAP4D_USER"
    q VANTARO_IMAP4D_PASSWORD "$IMAP4D_PASSWORD"
  } >>"$STATE/env.sh"
}

stop() {
  local pidfile
  if [ -f "$STATE/imap4d/imap4d.pid" ]; then
    kill "$(cat "$STATE/imap4d/imap4d.pid")" 2>/dev/null || true
    rm -f "$STATE/imap4d/imap4d.pid"
  fi
  if [ -f "$STATE/smtp/pid" ]; then
    kill "$(cat "$STATE/smtp/pid")" 2>/dev/null || true
    rm -f "$STATE/smtp/pid"
  fi
  pidfile="$STATE/dovecot/run/master.pid"
  if [ -f "$pidfile" ]; then
    local pid
    pid="$(cat "$pidfile")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
