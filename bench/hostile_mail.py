#!/usr/bin/python3
"""Peak memory, time and CPU time of imapFetchMessage for messages made to
explode or to cost the square of their size, served by a scripted IMAP
server on loopback:

- the cid bomb: one 100 KB image and 2,000 references to it (171 KB);
- 20,000 and 40,000 inline images, each referred to once (the ratio of
  their CPU times shows whether the cost is linear);
- a 20 MB Subject, the same in encoded words, and a 10 MB Subject folded
  at every character.

Each fetch runs in a driver process of its own; its peak resident size
(VmHWM) and CPU time are read once the answer has come. The answer's size,
the cached row's HTML and whether the first reference or the whole subject
is shown are given beside them. Given --baseline-driver (a vantaro-driver
built from another commit), both drivers are measured in the same run:

    /usr/bin/python3 bench/hostile_mail.py [--build-dir build] \\
        [--baseline-driver /path/to/old/vantaro-driver] [--cases bomb,parts,subject,encoded,folded]

It uses the test certificate of the environment's servers
(scripts/test-servers.sh's env.sh) when VANTARO_MAIL_SERVERS is set, and
otherwise starts them. Needs a Secret Service (a private gnome-keyring
session is started). Loopback only."""

import argparse
import base64
import json
import os
import random
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
sys.path.insert(0, os.path.join(ROOT, "tests", "servers"))

MIB = 1024 * 1024
HEAD = "From: Sender <sender@example.test>\r\nTo: bench@example.test\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n"


def wrap(data):
    text = base64.b64encode(data).decode()
    return "\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))


def related(html, images):
    """A multipart/related message of `html` and (content id, bytes) images."""
    out = [HEAD, "Subject: Images\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"r\"\r\n\r\n",
           "--r\r\nContent-Type: text/html; charset=utf-8\r\n\r\n", html, "\r\n"]
    for cid, data in images:
        out += ["--r\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <", cid,
                ">\r\n\r\n", wrap(data), "\r\n"]
    out.append("--r--\r\n")
    return "".join(out).encode()


def bomb():
    image = random.Random(7).randbytes(100_000)
    return related("<img src=\"cid:a\">" * 2000, [("a", image)])


def parts(count):
    return related("".join(f"<img src=\"cid:p{i}\">" for i in range(count)),
                   [(f"p{i}", b"\x89PNG") for i in range(count)])


def long_subject():
    subject = "a " * (10 * MIB)
    return (HEAD + f"Subject: {subject.strip()}\r\n\r\nBody.\r\n").encode(), subject.strip()


def encoded_subject():
    """20 MB of Subject in UTF-8 B words of 45 bytes each, one a line."""
    text = "Grüße aus Köln " * (12 * MIB // 18)
    data = text.encode()
    words = [f"=?UTF-8?B?{base64.b64encode(data[i:i + 45]).decode()}?=" for i in range(0, len(data), 45)]
    return (HEAD + "Subject: " + "\r\n ".join(words) + "\r\n\r\nBody.\r\n").encode(), text.strip()


def folded_subject():
    chars = "abcdefghij" * (10 * MIB // 4 // 10)  # each character takes 4 bytes: itself, CR LF and a blank
    return (HEAD + "Subject: " + "\r\n ".join(chars) + "\r\n\r\nBody.\r\n").encode(), " ".join(chars)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cached_html_length(db):
    from support import query
    rows = query(db, "SELECT length(CAST(body_html AS BLOB)) FROM mail_messages")
    return rows[0][0] if rows else 0


def cases(names):
    """(name, message, check of the answer's value) for each case asked for."""
    out = []
    if "bomb" in names:
        message = bomb()
        out.append(("cid bomb 2,000 refs", message,
                    lambda v: "first shown" if v["body_html"].startswith("<img src=\"data:image/png;base64,")
                    else "first NOT shown"))
    if "parts" in names:
        for count in (20_000, 40_000):
            out.append((f"{count:,} parts", parts(count),
                        lambda v: f"{v['body_html'].count('data:image/png')} shown"))
    if "subject" in names:
        message, subject = long_subject()
        out.append(("20 MB Subject", message, lambda v, s=subject: "shown whole" if v["subject"] == s else "cut"))
    if "encoded" in names:
        message, subject = encoded_subject()
        out.append(("20 MB encoded Subject", message,
                    lambda v, s=subject: "shown whole" if v["subject"] == s else "cut"))
    if "folded" in names:
        message, subject = folded_subject()
        out.append(("10 MB folded Subject", message,
                    lambda v, s=subject: "shown whole" if v["subject"] == s else "cut"))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline-driver")
    parser.add_argument("--cases", default="bomb,parts,subject,encoded,folded")
    args = parser.parse_args()
    import imap_fetch
    from large_literal import fetch_once
    own = None
    if os.environ.get("VANTARO_MAIL_SERVERS") != "1":
        own = imap_fetch.start_servers()
    import fakes
    from keyring_session import KeyringSession
    drivers = [("after", os.path.join(args.build_dir, "vantaro-driver"))]
    if args.baseline_driver:
        drivers.insert(0, ("before", os.path.abspath(args.baseline_driver)))
    current = {}

    def write(server, conn, tag):
        fakes.send_whole_message(conn, tag, current["message"])

    try:
        with KeyringSession() as keyring, fakes.ScriptedImap(answers={"UID FETCH": fakes.Stream(write)}) as server:
            for name, message, check in cases(args.cases.split(",")):
                current["message"] = message
                for build, path in drivers:
                    seconds, peak, answer, cpu, cached = fetch_once(path, keyring.env(), server, cpu_seconds,
                                                                    cached_html_length)
                    # A value of hundreds of MB is not parsed here: its size tells enough.
                    shown = check(json.loads(answer)["value"]) if len(answer) < 64 * MIB else "not parsed"
                    print(f"{name:22s} {build:6s} {seconds:7.2f} s  cpu {cpu:7.2f} s  peak {peak:6.0f} MiB  "
                          f"answer {len(answer) / MIB:7.2f} MiB  cached html {cached / MIB:7.2f} MiB  "
                          f"(message {len(message) / MIB:6.2f} MiB)  {shown}", flush=True)
                current.clear()
    finally:
        if own:
            subprocess.run([own[1], "stop", own[0]], check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
