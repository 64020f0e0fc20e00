"""Chooses the loopback addresses and ports of one run of the test servers
and writes them to <state>/endpoints.json.

Port 465 is fixed (the SMTP client picks implicit TLS by it), so the servers
take a group of three consecutive 127.0.0.x addresses on which 465 is free;
every other port is a free high port. Only loopback addresses are used."""

import json
import socket
import sys


def port_free(host, port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind((host, port))
        except OSError:
            return False
        return True


def free_port(host, taken):
    while True:
        with socket.socket() as s:
            s.bind((host, 0))
            port = s.getsockname()[1]
        if port not in taken and port >= 20000:
            taken.add(port)
            return port


def choose():
    for base in range(1, 250, 3):
        hosts = [f"127.0.0.{base + i}" for i in range(3)]
        if all(port_free(h, 465) for h in hosts):
            break
    else:
        raise SystemExit("no group of loopback addresses with port 465 free")
    main, other, third = hosts
    taken = set()
    return {
        "host": main,
        # Same servers, reached under an address their certificate does not name.
        "mismatch_host": other,
        # Dovecot presents a certificate of an unknown CA here.
        "untrusted_host": third,
        "imaps_port": free_port(main, taken),
        "smtp_implicit_port": 465,
        "smtp_starttls_port": free_port(main, taken),
        # A STARTTLS server on port 465 (at the second address).
        "smtp_starttls_465_host": other,
        "smtp_no_starttls_port": free_port(main, taken),
        "smtp_no_auth_mechanism_port": free_port(main, taken),
        "smtp_noop_refused_port": free_port(main, taken),
        "smtp_login_only_port": free_port(main, taken),
    }


if __name__ == "__main__":
    state = sys.argv[1]
    endpoints = choose()
    with open(f"{state}/endpoints.json", "w") as f:
        json.dump(endpoints, f, indent=2)
    for key, value in endpoints.items():
        print(f"EP_{key.upper()}={value}")
