"""imapTestConnectDirect against Dovecot (and the fakes for what Dovecot
cannot do), through vantaro-driver."""

import os
import socket
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from mailtest import env, imap_args  # noqa: E402
from support import Driver  # noqa: E402

OK = {"ok": True, "message": "✅ IMAP login successful"}


class ImapTestConnectDirect(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        cls.d = Driver()

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def direct(self, **overrides):
        return self.d.value("imapTestConnectDirect", imap_args(**overrides))

    def assertFailure(self, result, prefix):
        self.assertFalse(result["ok"], result)
        self.assertTrue(result["message"].startswith(prefix), result["message"])

    def test_login_succeeds(self):
        self.assertEqual(self.direct(), OK)

    def test_passwords_with_quotes_backslashes_and_non_ascii(self):
        # The odd password holds " \ a blank and ü€ß: sent as a literal.
        self.assertEqual(self.direct(username=env("VANTARO_IMAP_ODD_USER"),
                                     password=env("VANTARO_IMAP_ODD_PASSWORD")), OK)
        # One byte off is refused, so the server really checked it.
        wrong = self.direct(username=env("VANTARO_IMAP_ODD_USER"),
                            password=env("VANTARO_IMAP_ODD_PASSWORD")[:-1])
        self.assertFailure(wrong, "❌ IMAP login failed: ")
        # NUL cannot travel in an IMAP string: refused before it is sent.
        self.assertEqual(self.direct(password="pass\0word"), {
            "ok": False,
            "message": "❌ IMAP login failed: an IMAP string cannot hold a NUL character"})

    def test_wrong_password_shows_the_server_refusal(self):
        result = self.direct(password="not-the-password")
        self.assertEqual(result, {
            "ok": False,
            "message": "❌ IMAP login failed: NO [AUTHENTICATIONFAILED] Authentication failed."})

    def test_certificate_problems_fail_the_connect(self):
        cases = [
            ("untrusted CA", env("VANTARO_IMAP_UNTRUSTED_HOST"),
             "unable to get local issuer certificate"),
            ("name mismatch", env("VANTARO_IMAP_MISMATCH_HOST"), "IP address mismatch"),
        ]
        for label, host, why in cases:
            with self.subTest(label):
                self.assertEqual(self.direct(host=host), {
                    "ok": False,
                    "message": f"❌ IMAP connect failed: certificate verify failed: {why}"})

    def test_host_names_are_checked_against_the_certificate(self):
        host = env("VANTARO_IMAP_HOST")
        # "localhost" is named by the certificate (and resolves to the main
        # address only when that is 127.0.0.1).
        if host == "127.0.0.1":
            self.assertEqual(self.direct(host="localhost"), OK)
        # The short form 127.N resolves to the same address but is not an
        # address literal, so it is checked (and sent as SNI) as a host
        # name, which the certificate does not carry.
        short = "127." + host.rsplit(".", 1)[1]
        self.assertEqual(self.direct(host=short), {
            "ok": False,
            "message": "❌ IMAP connect failed: certificate verify failed: hostname mismatch"})

    def test_tls_off_makes_no_connection(self):
        with mailtest.CountingListener() as listener:
            result = self.direct(port=listener.port, useTls=False)
            self.assertEqual(result, {"ok": False,
                                      "message": "❌ Non-TLS not supported in this build."})
            self.assertEqual(listener.accepted(), 0)

    def test_tls_1_1_only_server_is_refused(self):
        with fakes.Tls11Only() as fake:
            # The fake itself completes a TLS 1.1 handshake and greets.
            with socket.create_connection((fake.host, fake.port), timeout=10) as raw:
                with fakes.tls11_client_context().wrap_socket(
                        raw, server_hostname=fake.host) as tls:
                    self.assertEqual(tls.version(), "TLSv1.1")
                    self.assertTrue(tls.recv(100).startswith(b"* OK"))
            self.assertEqual(self.direct(host=fake.host, port=fake.port), {
                "ok": False,
                "message": "❌ IMAP connect failed: TLS handshake failed: "
                           "tlsv1 alert protocol version"})
            self.assertNotIn("LOGIN", " ".join(fake.commands))

    def test_refused_or_dropped_logout_still_succeeds(self):
        for behaviour in ("bad", "drop"):
            with self.subTest(behaviour), fakes.LogoutRefusing(behaviour) as fake:
                self.assertEqual(self.direct(host=fake.host, port=fake.port), OK)
                verbs = [c.split(" ")[1].upper() for c in fake.commands]
                self.assertEqual(verbs[0], "LOGIN")
                self.assertEqual(verbs[-1], "LOGOUT")

    def test_connection_refused(self):
        with mailtest.CountingListener() as listener:
            port = listener.port
        result = self.direct(port=port)
        self.assertEqual(result["message"],
                         f"❌ IMAP connect failed: Connection refused ({env('VANTARO_TEST_HOST')}:{port})")


if __name__ == "__main__":
    unittest.main()
