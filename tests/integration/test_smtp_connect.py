"""smtpTestConnectDirect against the aiosmtpd listeners, through
vantaro-driver."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from mailtest import env, smtp_args  # noqa: E402
from support import Driver  # noqa: E402


# Other tests log in as the main user beside this one; this test logs in
# under a user of its own and reads only that user's lines of the log.
PROBE_USER, PROBE_PASSWORD = "probe", "probe-secret"


def auth_log():
    try:
        with open(env("VANTARO_SMTP_AUTH_LOG")) as f:
            return [line for line in f.read().splitlines()
                    if line.split(" ")[2:3] == [PROBE_USER]]
    except FileNotFoundError:
        return []


class SmtpTestConnectDirect(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        cls.d = Driver()
        cls.host = env("VANTARO_SMTP_HOST")

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def direct(self, **overrides):
        return self.d.value("smtpTestConnectDirect", smtp_args(**overrides))

    def test_working_servers(self):
        # Implicit TLS on 465 and STARTTLS elsewhere; PLAIN is preferred,
        # LOGIN used where PLAIN is not offered.
        cases = [
            ("implicit", 465, "PLAIN"),
            ("starttls", int(env("VANTARO_SMTP_STARTTLS_PORT")), "PLAIN"),
            ("login_only", int(env("VANTARO_SMTP_LOGIN_ONLY_PORT")), "LOGIN"),
        ]
        for listener, port, mechanism in cases:
            with self.subTest(listener):
                before = len(auth_log())
                self.assertEqual(self.direct(smtpPort=port, smtpUsername=PROBE_USER,
                                             smtpPassword=PROBE_PASSWORD), {
                    "ok": True, "message": f"✅ SMTP OK ({self.host}:{port})"})
                self.assertEqual(auth_log()[before:],
                                 [f"{listener} {mechanism} {PROBE_USER} ok"])

    def test_failures_carry_the_client_error(self):
        refusal = "Login denied: 535 5.7.8 Authentication credentials invalid"
        cases = [
            ("wrong password, implicit TLS", {"smtpPassword": "wrong"}, refusal),
            ("wrong password, STARTTLS",
             {"smtpPassword": "wrong", "smtpPort": int(env("VANTARO_SMTP_STARTTLS_PORT"))},
             refusal),
            ("no STARTTLS offered", {"smtpPort": int(env("VANTARO_SMTP_NO_STARTTLS_PORT"))},
             "STARTTLS not supported."),
            ("neither PLAIN nor LOGIN",
             {"smtpPort": int(env("VANTARO_SMTP_NO_AUTH_MECHANISM_PORT"))},
             "the server offers neither PLAIN nor LOGIN authentication"),
        ]
        for label, overrides, error in cases:
            with self.subTest(label):
                self.assertEqual(self.direct(**overrides),
                                 {"ok": False, "message": f"❌ SMTP error: {error}"})

    def test_implicit_tls_against_a_starttls_port(self):
        # Port 465 means TLS from the first byte; the server greets in
        # plain text, so the handshake fails and nothing is sent in clear.
        result = self.direct(smtpHost=env("VANTARO_SMTP_STARTTLS_465_HOST"))
        self.assertFalse(result["ok"])
        self.assertTrue(result["message"].startswith("❌ SMTP error: "), result)
        self.assertIn("wrong version number", result["message"])

    def test_refused_noop(self):
        port = int(env("VANTARO_SMTP_NOOP_REFUSED_PORT"))
        self.assertEqual(self.direct(smtpPort=port), {
            "ok": False, "message": f"❌ SMTP test failed ({self.host}:{port})"})

    def test_tls_off_makes_no_connection(self):
        with mailtest.CountingListener() as listener:
            self.assertEqual(self.direct(smtpPort=listener.port, smtpUseTls=False),
                             {"ok": False, "message": "Non-TLS SMTP not supported"})
            self.assertEqual(listener.accepted(), 0)

    def test_host_that_cannot_be_a_tls_name(self):
        self.assertEqual(self.direct(smtpHost=" " + self.host), {
            "ok": False, "message": f"TLS parameters failed: invalid server name ' {self.host}'"})


if __name__ == "__main__":
    unittest.main()
