#!/usr/bin/python3
"""A file system that answers like a network share whose server is slow or gone.

    slow_fs.py MOUNTPOINT GATE [NAME...]

Every NAME is a regular file at the top of MOUNTPOINT. Looking one up waits
until the file GATE exists (the server answers again); a name starting with
"never" waits for ever, as a hard-mounted share of a server that is down.
The mount point itself answers at once. Runs in the foreground until it is
unmounted or killed.
"""
import errno
import os
import stat
import sys
import time

import fusepy


class SlowShare(fusepy.Operations):
    def __init__(self, gate, names):
        self.gate = gate
        self.names = set(names)
        self.started = time.time()

    def _wait_for_server(self, name):
        while name.startswith("never") or not os.path.exists(self.gate):
            time.sleep(0.05)

    def getattr(self, path, fh=None):
        now = self.started
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_atime=now, st_mtime=now,
                        st_ctime=now)
        name = path[1:]
        self._wait_for_server(name)
        if name not in self.names:
            raise fusepy.FuseOSError(errno.ENOENT)
        return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=0, st_atime=now,
                    st_mtime=now, st_ctime=now)

    def readdir(self, path, fh):
        return [".", ".."] + sorted(self.names)


if __name__ == "__main__":
    mountpoint, gate, *names = sys.argv[1:]
    fusepy.FUSE(SlowShare(gate, names), mountpoint, foreground=True, nothreads=False,
                attr_timeout=0, entry_timeout=0, negative_timeout=0)
