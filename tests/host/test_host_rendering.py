"""The rendering path the host gives WebKit's web process: without a usable
GPU render node the one that needs none (WEBKIT_DISABLE_DMABUF_RENDERER=1
in the web process's environment), with one nothing changed, and a value
the user set always kept. vantaro-hosttest looks for render nodes in a
folder of the test's own; /dev/null stands in for a usable device."""

import os
import stat
import subprocess
import tempfile
import unittest

from hostsupport import PATIENCE, VANTARO, HostTest, TempHome, wait_until

VARIABLE = "WEBKIT_DISABLE_DMABUF_RENDERER"


def web_process_environment(parent):
    """The environment of the WebKit web process started by `parent`."""
    def find():
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as f:
                    name = f.read().strip()
            except OSError:
                continue
            if int(fields[1]) == parent and name.startswith("WebKitWebProc"):
                return entry
        return None
    pid = wait_until(find, PATIENCE, what="the web process")
    with open(f"/proc/{pid}/environ", "rb") as f:
        pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
    return {key.decode(): value.decode() for key, value in pairs}


def system_has_usable_render_node():
    """What the host should find in /dev/dri on this machine."""
    try:
        names = [n for n in os.listdir("/dev/dri") if n.startswith("renderD")]
    except OSError:
        return False
    for name in names:
        try:
            fd = os.open(os.path.join("/dev/dri", name), os.O_RDWR | os.O_NONBLOCK)
        except OSError:
            continue
        try:
            if stat.S_ISCHR(os.fstat(fd).st_mode):
                return True
        finally:
            os.close(fd)
    return False


class RenderingPath(unittest.TestCase):

    def hosttest_environment(self, with_render_node, user_value=None):
        """Starts vantaro-hosttest with or without a usable render node and
        the user's value of the variable (None: unset); returns the web
        process's environment once the page has loaded."""
        with TempHome() as home, tempfile.TemporaryDirectory() as nodes:
            if with_render_node:
                os.symlink("/dev/null", os.path.join(nodes, "renderD128"))
            env = dict(home.env, VANTARO_HOSTTEST_RENDER_NODES=nodes)
            env.pop(VARIABLE, None)
            if user_value is not None:
                env[VARIABLE] = user_value
            with HostTest(env) as host:
                host.wait_loaded("app://localhost/index.html")
                return web_process_environment(host.proc.pid)

    def test_without_a_render_node_the_web_process_needs_none(self):
        self.assertEqual(self.hosttest_environment(with_render_node=False).get(VARIABLE), "1")

    def test_with_a_usable_render_node_nothing_changes(self):
        self.assertNotIn(VARIABLE, self.hosttest_environment(with_render_node=True))

    def test_a_value_the_user_set_is_kept(self):
        for with_node, value in ((False, "0"), (True, "1")):
            with self.subTest(render_node=with_node, value=value):
                self.assertEqual(
                    self.hosttest_environment(with_node, user_value=value).get(VARIABLE), value)

    def test_the_product_looks_at_this_machines_render_nodes(self):
        with TempHome() as home:
            env = dict(home.env)
            env.pop(VARIABLE, None)
            proc = subprocess.Popen([VANTARO], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            try:
                seen = web_process_environment(proc.pid).get(VARIABLE)
            finally:
                proc.terminate()
                proc.wait(timeout=PATIENCE)
        self.assertEqual(seen, None if system_has_usable_render_node() else "1")


if __name__ == "__main__":
    unittest.main()
