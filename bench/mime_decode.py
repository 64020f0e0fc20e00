#!/usr/bin/python3
"""MIME parse and decode of a realistic corpus: the message decoding steps
(bench_message_decoding) against Python's email package doing the same work
on the same messages, in MB of source per second.

The corpus (written to a temporary directory, fixed seed) mixes what a
mailbox holds: plain-text notes (7bit, 8bit ISO-8859-1 and
quoted-printable), multipart/alternative newsletters with quoted-printable
HTML, multipart/related messages with inline images, and multipart/mixed
messages with Base64 attachments from 40 KB to 3 MB, which make up most of
the bytes as in real mail. For each message both sides take the five header
values, parse the MIME tree, list the attachments with their decoded
sizes, choose and decode the first text/plain and text/html parts (charset
included), embed the inline images into the HTML as data URLs and give the
text as written (line ends as line feeds, blank lines at its end dropped).
Run by hand after a build:

    /usr/bin/python3 bench/mime_decode.py [--build-dir build] [--baseline-build-dir DIR]

With --baseline-build-dir, another build's decoding steps run on the same
corpus in the same run, beside this build's.
"""

import argparse
import base64
import email
import email.policy
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = 5
WORDS = ("the meeting invoice project update please review attached report schedule "
         "tomorrow thanks regards team quarterly budget customer order shipping account "
         "número café réunion Grüße straße déjà").split()


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def paragraph_lines(rng, size):
    out, total = [], 0
    while total < size:
        line = words(rng, rng.randint(8, 14))
        out.append(line)
        total += len(line) + 2
    return out


def qp(text):
    import quopri
    return quopri.encodestring(text.encode("utf-8")).decode("ascii").replace("\n", "\r\n")


def b64(data):
    text = base64.b64encode(data).decode()
    return "\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))


def headers(rng, i, subject):
    return (f"From: Sender {i % 37} <sender{i % 37}@example{i % 11}.test>\r\n"
            f"To: reader@example.test\r\nCc: team{i % 5}@example.test\r\n"
            f"Subject: {subject}\r\nDate: Mon, {1 + i % 28} Jan 2024 10:{i % 60:02d}:00 +0100\r\n"
            f"Message-ID: <corpus-{i}@example.test>\r\nMIME-Version: 1.0\r\n")


def html_body(rng, size, images=()):
    parts = ["<html><head><style>p{margin:0 0 8px 0;color:#333}</style></head><body>"]
    for cid in images:
        parts.append(f'<p><img src="cid:{cid}" alt="logo" width="120"></p>')
    total = 0
    while total < size:
        p = f'<p style="font-family:Arial">{words(rng, 30)} &amp; <a href="https://example.test/{total}">link</a></p>'
        parts.append(p)
        total += len(p)
    parts.append("</body></html>")
    return "\n".join(parts)


def plain_note(rng, i):
    kind = i % 3
    lines = paragraph_lines(rng, rng.randint(2_000, 20_000))
    if kind == 0:
        body = "\r\n".join(lines).encode("ascii", "replace")
        ct = "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n"
    elif kind == 1:
        body = "\r\n".join(lines).encode("latin-1", "replace")
        ct = "Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n"
    else:
        body = qp("\n".join(lines)).encode()
        ct = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n"
    return (headers(rng, i, f"Note {i} {words(rng, 4)}") + ct + "\r\n").encode() + body + b"\r\n"


def alternative(rng, i):
    text = "\n".join(paragraph_lines(rng, rng.randint(3_000, 15_000)))
    html = html_body(rng, rng.randint(10_000, 70_000))
    return (headers(rng, i, f"Newsletter {i}: {words(rng, 5)}") +
            'Content-Type: multipart/alternative; boundary="alt"\r\n\r\n'
            "--alt\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
            + qp(text) + "\r\n--alt\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + qp(html) + "\r\n--alt--\r\n").encode()


def related(rng, i):
    cids = [f"img{i}.{k}@example.test" for k in range(rng.randint(1, 3))]
    html = html_body(rng, rng.randint(5_000, 30_000), cids)
    out = (headers(rng, i, f"Statement {i}") + 'Content-Type: multipart/related; boundary="rel"\r\n\r\n'
           "--rel\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
           + qp(html) + "\r\n")
    for cid in cids:
        out += ("--rel\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
                f"Content-ID: <{cid}>\r\nContent-Disposition: inline\r\n\r\n"
                + b64(rng.randbytes(rng.randint(20_000, 200_000))) + "\r\n")
    return (out + "--rel--\r\n").encode()


def mixed(rng, i):
    text = "\n".join(paragraph_lines(rng, rng.randint(1_000, 5_000)))
    out = (headers(rng, i, f"Documents {i}") + 'Content-Type: multipart/mixed; boundary="mix"\r\n\r\n'
           "--mix\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
           + qp(text) + "\r\n")
    for k in range(rng.randint(1, 3)):
        size = rng.choice((40_000, 150_000, 600_000, 1_500_000, 3_000_000))
        kind, ext = rng.choice((("application/pdf", "pdf"), ("image/jpeg", "jpg"),
                                ("application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx")))
        out += (f"--mix\r\nContent-Type: {kind}; name=\"file{k}.{ext}\"\r\nContent-Transfer-Encoding: base64\r\n"
                f"Content-Disposition: attachment; filename=\"file{k}.{ext}\"\r\n\r\n"
                + b64(rng.randbytes(size)) + "\r\n")
    return (out + "--mix--\r\n").encode()


def make_corpus(directory):
    rng = random.Random(20240101)
    makers = [plain_note] * 10 + [alternative] * 6 + [related] * 2 + [mixed] * 2
    total = 0
    for i in range(300):
        data = makers[i % len(makers)](rng, i)
        total += len(data)
        with open(os.path.join(directory, f"{i:04d}.eml"), "wb") as f:
            f.write(data)
    return total


def python_decode(data):
    """The same work with the email package."""
    msg = email.message_from_bytes(data, policy=email.policy.default)
    values = [str(msg.get(name, "")) for name in ("From", "To", "Cc", "Subject", "Date")]
    attachments, inline, text, html = [], [], None, None
    for part in msg.walk():
        if part.is_multipart():
            continue
        ctype = part.get_content_type()
        disposition = part.get_content_disposition()
        filename = part.get_filename()
        cid = part.get("Content-ID")
        if disposition == "attachment" or (filename and not cid):
            attachments.append(len(part.get_payload(decode=True) or b""))
        if cid and ctype.startswith("image/"):
            inline.append((cid.strip().strip("<>"), ctype, part.get_payload(decode=True)))
        if ctype == "text/plain" and text is None:
            t = part.get_content()
            if t.strip():
                text = t
        elif ctype == "text/html" and html is None:
            h = part.get_content()
            if h.strip():
                html = h
    if html:
        for cid, ctype, payload in inline:
            url = f"data:{ctype};base64," + base64.b64encode(payload).decode()
            html = re.sub("(?i)cid:" + re.escape(cid), lambda _m: url, html)
            html = re.sub("(?i)cid:<" + re.escape(cid) + ">", lambda _m: url, html)
    if text:
        text = re.sub(r"(?:\n[ \t]*)+\Z", "", text.replace("\r\n", "\n").replace("\r", "\n"))
    return values, attachments, text, html


def time_python(directory):
    sources = [open(os.path.join(directory, n), "rb").read() for n in sorted(os.listdir(directory))]
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        for data in sources:
            python_decode(data)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def time_ours(build_dir, directory):
    exe = os.path.join(build_dir, "bench", "bench_message_decoding")
    env = dict(os.environ, VANTARO_MIME_CORPUS=directory)
    out = subprocess.run([exe, "--benchmark_format=json", f"--benchmark_repetitions={RUNS}",
                          "--benchmark_report_aggregates_only=false"],
                         check=True, capture_output=True, env=env).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    for b in runs:
        if b.get("error_occurred"):
            raise SystemExit("benchmark failed: " + b.get("error_message", ""))
    return statistics.median(b["real_time"] for b in runs) / 1000.0, int(runs[0]["attachments"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline-build-dir")
    args = parser.parse_args()
    directory = tempfile.mkdtemp(prefix="vantaro-mime-corpus.")
    try:
        total = make_corpus(directory)
        ours, attachments = time_ours(args.build_dir, directory)
        baseline = time_ours(args.baseline_build_dir, directory)[0] if args.baseline_build_dir else None
        python = time_python(directory)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    mb = total / 1e6
    print(f"Corpus: 300 messages, {mb:.1f} MB, {attachments} attachments; medians of {RUNS}:")
    print(f"  decoding steps (GMime)  {ours * 1000:8.1f} ms  {mb / ours:8.1f} MB/s")
    if baseline is not None:
        print(f"  baseline build          {baseline * 1000:8.1f} ms  {mb / baseline:8.1f} MB/s  ({args.baseline_build_dir})")
    print(f"  Python email package    {python * 1000:8.1f} ms  {mb / python:8.1f} MB/s")
    print(f"  ratio email / ours = {python / ours:.1f}")
    if baseline is not None:
        print(f"  ratio email / baseline = {python / baseline:.1f}")


if __name__ == "__main__":
    sys.exit(main())
