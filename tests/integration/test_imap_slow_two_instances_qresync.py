"""Two instances on one store moving and fetching (twins_support.py), as a
Dovecot user whose sessions announce CONDSTORE, QRESYNC and MOVE."""

import unittest

from jobs_support import JobsCase
from twins_support import Twins


class WithQresync(Twins, JobsCase):
    USER = "twins-qresync"


if __name__ == "__main__":
    unittest.main()
