"""What the AI command tests share: the endpoint stand-in, a driver whose
AI settings point at it, and the texts of the client's own errors."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

from ai_endpoint import AiEndpoint  # noqa: E402,F401
from support import Driver  # noqa: E402


def settings_args(url, provider="ollama", model="llama3", enabled=True):
    return {"provider": provider, "ollamaModel": model, "ollamaUrl": url, "openaiKey": "",
            "enabled": enabled}


def improve_args(text="hello wrld", instruction="Fix the spelling"):
    return {"text": text, "instruction": instruction}


def item(uid, subject="", sender="", mailbox="INBOX", preview=""):
    return {"uid": uid, "subject": subject, "from": sender, "mailbox": mailbox,
            "body_preview": preview}


class AiTestCase(unittest.TestCase):
    """A stand-in in `self.ai` and a driver in `self.d` whose settings
    point at it, switched on with the provider "ollama"."""

    driver_timeout = 60

    def setUp(self):
        self.ai = AiEndpoint()
        self.addCleanup(self.ai.close)
        self.d = Driver(timeout=self.driver_timeout)
        self.addCleanup(self.d.__exit__, None, None, None)
        self.configure()

    def configure(self, url=None, **kwargs):
        self.assertEqual(self.d.value("aiSetSettings", settings_args(self.ai.url if url is None else url, **kwargs)),
                         {"ok": True, "message": "AI settings saved"})

    def improve(self, **kwargs):
        return self.d.value("aiImproveText", improve_args(**kwargs))

    def search(self, query, emails):
        return self.d.value("aiSearchEmails", {"query": query, "emails": emails})

    def connection_test(self, url=None, model="llama3"):
        return self.d.value("aiTestConnection", {"ollamaUrl": self.ai.url if url is None else url, "model": model})


class SilentEndpointTestCase(AiTestCase):
    """The stand-in accepts every request and never answers; the driver
    waits well past the command's own bound."""

    driver_timeout = 150

    def setUp(self):
        super().setUp()
        self.ai.default = {"never": True}
