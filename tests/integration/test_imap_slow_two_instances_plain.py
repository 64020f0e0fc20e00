"""Two instances on one store moving and fetching (twins_support.py), as a
Dovecot user whose sessions announce none of CONDSTORE, QRESYNC, MOVE and UIDPLUS (a move is COPY, STORE and EXPUNGE)."""

import unittest

from jobs_support import JobsCase
from twins_support import Twins


class WithoutMoveOrCondstore(Twins, JobsCase):
    USER = "twins-plain"


if __name__ == "__main__":
    unittest.main()
