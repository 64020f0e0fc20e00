#!/usr/bin/python3
"""A send with two 5 MiB attachments, split into building, SMTP and the
Sent copy, beside Python's standard library doing the same three steps
(email.message with the SMTP policy, smtplib over implicit TLS, imaplib
APPEND), and the whole smtpSendEmail command through the driver. Run by
hand after a build:

    /usr/bin/python3 bench/send.py [--build-dir build]

It uses the servers of the environment (scripts/test-servers.sh's env.sh)
when VANTARO_MAIL_SERVERS is set, and otherwise starts its own in a
temporary directory and stops them afterwards. The steps use the
benchmark user, the whole command the full-address user (whose From
address it needs): do not run it beside the send tests on the same
servers. The copies it stores and the spool records of its sends are
removed afterwards. Loopback only."""

import argparse
import base64
import email.message
import email.policy
import imaplib
import json
import os
import random
import smtplib
import ssl
import statistics
import subprocess
import sys
import time

from imap_fetch import start_servers

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = 5
SIZE = 5 * 1024 * 1024
STEPS = ("Build", "SmtpSend", "SentCopy")


def doveadm(*args):
    subprocess.run(["doveadm", "-c", os.environ["VANTARO_DOVECOT_CONF"], *args], check=True,
                   capture_output=True)


def ensure_sent(user):
    try:
        doveadm("mailbox", "create", "-u", user, "Sent")
    except subprocess.CalledProcessError:
        pass  # already there


def empty_sent(user):
    doveadm("expunge", "-u", user, "mailbox", "Sent", "all")


def attachments():
    rng = random.Random(1)
    return [rng.randbytes(SIZE), rng.randbytes(SIZE)]


def time_steps(build_dir):
    """Median milliseconds of each step of our client."""
    exe = os.path.join(build_dir, "bench", "bench_send")
    out = subprocess.run([exe, "--benchmark_format=json"], check=True, capture_output=True).stdout
    runs = {step: [] for step in STEPS}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            raise SystemExit("benchmark failed: " + b.get("error_message", ""))
        if b.get("run_type") == "iteration":
            runs[b["run_name"].split("/")[0][3:]].append(b["real_time"])
    return {step: statistics.median(times) for step, times in runs.items()}


def time_python():
    """Median milliseconds of the same steps with Python's standard library."""
    blobs = attachments()
    texts = [base64.b64encode(b).decode() for b in blobs]
    ctx = ssl.create_default_context(cafile=os.environ["SSL_CERT_FILE"])
    times = {step: [] for step in STEPS}
    for _ in range(RUNS):
        start = time.perf_counter()
        m = email.message.EmailMessage(policy=email.policy.SMTP)
        m["From"] = "Bench <bench@example.test>"
        m["To"] = "Bob <bob@example.test>"
        m["Subject"] = "Two attachments"
        m.set_content("See the attached files.\n")
        m.add_alternative("<p>See the attached files.</p>", subtype="html")
        for i, text in enumerate(texts):
            m.add_attachment(base64.b64decode(text, validate=True), maintype="application",
                             subtype="octet-stream", filename=f"file{i}.bin")
        raw = m.as_bytes()
        times["Build"].append(time.perf_counter() - start)

        start = time.perf_counter()
        with smtplib.SMTP_SSL(os.environ["VANTARO_SMTP_HOST"], 465, context=ctx) as s:
            s.login(os.environ["VANTARO_SMTP_USER"], os.environ["VANTARO_SMTP_PASSWORD"])
            s.sendmail("bench@example.test", ["bob@example.test"], raw)
        times["SmtpSend"].append(time.perf_counter() - start)

        start = time.perf_counter()
        imap = imaplib.IMAP4_SSL(os.environ["VANTARO_IMAP_HOST"], int(os.environ["VANTARO_IMAP_PORT"]),
                                 ssl_context=ctx)
        imap.login(os.environ["VANTARO_IMAP_BENCH_USER"], os.environ["VANTARO_IMAP_BENCH_PASSWORD"])
        imap.list()
        imap.append("Sent", None, None, raw)
        imap.logout()
        times["SentCopy"].append(time.perf_counter() - start)
    return {step: statistics.median(v) * 1000 for step, v in times.items()}


def time_command():
    """Median milliseconds of the whole smtpSendEmail command, from the
    driver's request to its answer, with an account in a private keyring."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
    from keyring_session import KeyringSession, account_args
    from support import query

    user = os.environ["VANTARO_IMAP_ADDRESS_USER"]
    ensure_sent(user)
    files = [{"filename": f"file{i}.bin", "mime": "application/octet-stream",
              "base64": base64.b64encode(b).decode()} for i, b in enumerate(attachments())]
    times = []
    with KeyringSession() as keyring, keyring.driver(timeout=300) as d:
        d.value("accountAdd", account_args(
            host=os.environ["VANTARO_IMAP_HOST"], port=int(os.environ["VANTARO_IMAP_PORT"]),
            username=user, password=os.environ["VANTARO_IMAP_ADDRESS_PASSWORD"],
            smtpHost=os.environ["VANTARO_SMTP_HOST"], smtpPort=465,
            smtpUsername=os.environ["VANTARO_SMTP_USER"],
            smtpPassword=os.environ["VANTARO_SMTP_PASSWORD"], displayName="Bench"))
        account = query(d.db_path, "SELECT id FROM accounts")[0][0]
        args = {"accountId": account, "to": "Bob <bob@example.test>", "subject": "Two attachments",
                "bodyText": "See the attached files.\n",
                "bodyHtml": "<p>See the attached files.</p>", "attachments": files}
        for _ in range(RUNS):
            start = time.perf_counter()
            result = d.value("smtpSendEmail", args)
            times.append(time.perf_counter() - start)
            if not result["ok"]:
                raise SystemExit("smtpSendEmail failed: " + result["message"])
    empty_sent(user)
    return statistics.median(times) * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    own = None
    if os.environ.get("VANTARO_MAIL_SERVERS") != "1":
        own = start_servers()
    bench_user = os.environ["VANTARO_IMAP_BENCH_USER"]
    spool = os.environ["VANTARO_SMTP_SPOOL"]
    before = set(os.listdir(spool))
    try:
        ensure_sent(bench_user)
        ours = time_steps(args.build_dir)
        python = time_python()
        command = time_command()
        empty_sent(bench_user)
        for name in set(os.listdir(spool)) - before:
            os.remove(os.path.join(spool, name))
    finally:
        if own:
            subprocess.run([own[1], "stop", own[0]], check=False)
    print(f"A send with two {SIZE // (1024 * 1024)} MiB attachments, median of {RUNS}, ms:")
    print(f"  {'step':<10} {'vantaro':>9} {'Python stdlib':>14}")
    for step in STEPS:
        print(f"  {step:<10} {ours[step]:9.1f} {python[step]:14.1f}")
    print(f"  {'sum':<10} {sum(ours.values()):9.1f} {sum(python.values()):14.1f}")
    print(f"  whole smtpSendEmail through the driver: {command:.1f}")


if __name__ == "__main__":
    sys.exit(main())
