"""The command driver's protocol and the command table as seen through it."""

import json
import os
import subprocess
import tempfile
import unittest

from support import Driver, run_lines

# Each command with the key its decoding asks for first (None: no required
# argument, so {} gets past decoding).
FIRST_REQUIRED = {
    "accountAdd": "label", "accountUpdate": "id", "accountDelete": "id", "accountList": None,
    "accountReorder": "ids", "themeGetState": None, "themeSetActive": "themeJson",
    "themeSavedUpsert": "id", "themeSavedDelete": "id", "languageGet": None, "languageSet": "lang",
    "imapTestConnect": "accountId", "imapTestConnectDirect": "host", "smtpTestConnect": "accountId",
    "smtpTestConnectDirect": "smtpHost", "imapListMailboxes": "accountId",
    "imapClearCache": "accountId", "imapLoadCachedHeaders": "accountId",
    "imapFetchHeaders": "accountId", "imapFetchMessage": "accountId", "imapReadRawSource": "accountId",
    "imapDownloadAttachment": "accountId", "imapPrefetchRawSources": "accountId",
    "imapMoveMessages": "accountId", "imapSetFlags": "accountId", "imapDeleteMessage": "accountId",
    "imapMarkAllRead": "accountId", "imapIdleStart": "accountId", "imapIdleStop": "accountId",
    "smtpSizeLimit": "accountId", "smtpSendEmail": "accountId", "reclassifyInboxCachedMessages": "accountId",
    "reclassifyStaleCachedMessages": "accountId", "reclassifyAllCachedMessages": "accountId",
    "spamAndUnsubscribe": "accountId", "emailFetchRemoteImage": "url", "sortingRulesList": None,
    "sortingRulesUpsert": "rule", "sortingRulesDelete": "id", "sortingRulesToggle": "id",
    "sortingRulesFixKeywords": "id", "virtualFolderList": None, "virtualFolderCreate": "name",
    "virtualFolderRename": "id", "virtualFolderDelete": "id", "vendorsList": None,
    "vendorsUpsert": "vendor", "vendorsDelete": "id", "contactsList": None,
    "contactsUpsert": "contact", "contactsDelete": "id", "aiGetSettings": None,
    "aiSetSettings": "provider", "aiTestConnection": "ollamaUrl", "aiImproveText": "text",
    "aiSearchEmails": "query", "debugClassifyEmail": "accountId", "syncGetState": None,
    "syncBootstrapLocalData": None, "syncCollectPendingChanges": None,
    "syncMarkRowsSynced": "input", "syncMarkAllPending": None, "syncMarkComplete": None,
    "syncRoundtrip": None, "open_external_url": "url",
}


def flip_case(name, i):
    c = name[i]
    return name[:i] + (c.lower() if c.isupper() else c.upper()) + name[i + 1:]


class CommandTableThroughDriver(unittest.TestCase):
    def test_every_name_decodes_its_first_required_key(self):
        self.assertEqual(len(FIRST_REQUIRED), 65)
        # Commands that would reach the network with {} are left out of the
        # "gets past decoding" half; their decoding has nothing to check.
        skip_running = {"syncRoundtrip"}
        with Driver() as d:
            for name, key in FIRST_REQUIRED.items():
                if key is None and name in skip_running:
                    continue
                status, value = d.call(name, {})
                if key is None:
                    self.assertFalse(isinstance(value, str) and (
                        value.startswith("invalid args") or value.endswith("not found")),
                        f"{name}: {value}")
                else:
                    self.assertEqual(status, "rejected", name)
                    self.assertEqual(
                        value,
                        f"invalid args `{key}` for command `{name}`: command {name} missing required key {key}")

    def test_names_with_one_letter_case_changed_are_not_found(self):
        with Driver() as d:
            for name in FIRST_REQUIRED:
                i = next(i for i, c in enumerate(name) if c.isalpha())
                changed = flip_case(name, i)
                self.assertEqual(d.call(changed, {}), ("rejected", f"Command {changed} not found"))
            for odd in ["", "accountList ", " accountList", "accountlist", "ACCOUNTLIST"]:
                self.assertEqual(d.call(odd), ("rejected", f"Command {odd} not found"))


class Protocol(unittest.TestCase):
    def test_ids_are_echoed_and_bad_lines_rejected(self):
        lines = [
            '{"id":{"nested":[1,"two",null]},"cmd":"nope"}',
            "",
            "   ",
            '{"id":"s","cmd":"accountDelete"}',
            "not json",
            '[1,2]',
            '{"id":7}',
            '{"id":8,"cmd":5}',
            '{"id":9.5,"cmd":"nope","args":{}}',
            '{"cmd":"nope"}',
        ]
        out, rc = run_lines(lines)
        self.assertEqual(rc, 0)
        by_id = [(o["id"], o["status"]) for o in out]
        self.assertEqual(len(out), 8, out)
        for o in out:
            self.assertEqual(set(o), {"id", "status", "value"})
        self.assertIn(({"nested": [1, "two", None]}, "rejected"), by_id)
        self.assertIn(("s", "rejected"), by_id)
        invalid = [o for o in out if str(o["value"]).startswith("invalid request: ")]
        self.assertEqual(sorted(json.dumps(o["id"]) for o in invalid), ["7", "8", "null", "null"])
        self.assertIn(9.5, [o["id"] for o in out])

    def test_hostile_lines_get_an_answer_and_the_driver_goes_on(self):
        deep = '{"id":1,"cmd":"accountList","args":' + "[" * 300000 + "]" * 300000 + "}"
        out, rc = run_lines([
            '{"id":2,"cmd":"imapTestConnectDirect","args":{"password":"hunter2secret',
            deep,
            '{"id":3,"cmd":"nope"}',
        ])
        self.assertEqual(rc, 0)
        self.assertEqual(len(out), 3, out)
        for o in out[:2]:
            self.assertEqual(o["id"], None)
            self.assertTrue(o["value"].startswith("invalid request: "), o)
            self.assertNotIn("hunter2", o["value"])
        self.assertEqual(out[2], {"id": 3, "status": "rejected", "value": "Command nope not found"})

    def test_input_end_waits_for_pending_asynchronous_requests(self):
        out, rc = run_lines([
            '{"id":1,"cmd":"aiImproveText","args":{"text":1}}',
            '{"id":2,"cmd":"accountDelete","args":{}}',
        ])
        self.assertEqual(rc, 0)
        self.assertEqual(sorted(o["id"] for o in out), [1, 2])
        async_line = next(o for o in out if o["id"] == 1)
        self.assertEqual(async_line["value"],
                         "invalid args `text` for command `aiImproveText`: invalid type: integer, expected a string")


class OpenExternalUrl(unittest.TestCase):
    def test_only_web_and_mail_links_reach_the_opener(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "urls.log")
            allowed = ["http://example.test/a?b=c", "HTTPS://Example.test/", "mailto:someone@example.test",
                       "hTtP:no-slashes"]
            refused = ["javascript:alert(1)", "file:///etc/passwd", "data:text/html,hi", "",
                       " https://x", ":x", "https", "ftp://x"]
            with Driver(env={"VANTARO_DRIVER_URL_LOG": log}) as d:
                for url in allowed:
                    self.assertEqual(d.value("open_external_url", {"url": url}),
                                     {"ok": True, "message": "Opened URL"})
                for url in refused:
                    self.assertEqual(d.value("open_external_url", {"url": url, "app": "x"}),
                                     {"ok": False, "message": "Failed to open url: scheme not allowed"})
            with open(log, encoding="utf-8") as f:
                self.assertEqual(f.read(), "".join(u + "\n" for u in allowed))

    def test_upper_case_schemes_under_a_turkish_locale(self):
        # The program takes the user's locale, where 'I' does not lower to 'i'.
        with tempfile.TemporaryDirectory() as tmp:
            made = subprocess.run(["localedef", "-i", "tr_TR", "-f", "UTF-8", os.path.join(tmp, "tr_TR.UTF-8")],
                                  capture_output=True)
            if made.returncode not in (0, 1) or not os.path.isdir(os.path.join(tmp, "tr_TR.UTF-8")):
                self.skipTest("cannot compile the tr_TR locale: " + made.stderr.decode(errors="replace"))
            log = os.path.join(tmp, "urls.log")
            urls = {"MAILTO:a@example.org": True, "HTTPS://EXAMPLE.TEST/INBOX": True, "FILE:///etc/passwd": False}
            env = {"VANTARO_DRIVER_URL_LOG": log, "LOCPATH": tmp, "LC_ALL": "tr_TR.UTF-8"}
            with Driver(env=env) as d:
                got = {url: d.value("open_external_url", {"url": url})["ok"] for url in urls}
            self.assertEqual(got, urls)
            with open(log, encoding="utf-8") as f:
                self.assertEqual(f.read(), "MAILTO:a@example.org\nHTTPS://EXAMPLE.TEST/INBOX\n")


if __name__ == "__main__":
    unittest.main()
