#!/usr/bin/python3
"""A file system that answers like a network share whose server is slow or gone.

    slow_fs.py MOUNTPOINT GATE [NAME...]

Every NAME is a regular file of the share, at its top or, as "FOLDER/NAME",
in a folder of its own. Looking a file up waits until the file GATE exists
(the server answers again); a file whose name starts with "never" waits for
ever, as a hard-mounted share of a server that is down. Folders answer at
once. Runs in the foreground until it is unmounted or killed.

The kernel lets one look-up at a time into a folder of this file system
(libfuse 2 does not ask for parallel directory operations), so a look-up
that never returns holds up every later one in its folder: a file that must
not hold up the others goes in a folder of its own.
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
        self.folders = {os.path.dirname(name) for name in names} - {""}
        self.started = time.time()

    def _wait_for_server(self, name):
        while name.startswith("never") or not os.path.exists(self.gate):
            time.sleep(0.05)

    def getattr(self, path, fh=None):
        now = self.started
        name = path[1:]
        if path == "/" or name in self.folders:
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_atime=now, st_mtime=now,
                        st_ctime=now)
        self._wait_for_server(os.path.basename(name))
        if name not in self.names:
            raise fusepy.FuseOSError(errno.ENOENT)
        return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=0, st_atime=now,
                    st_mtime=now, st_ctime=now)

    def readdir(self, path, fh):
        folder = path[1:]
        entries = {name[len(folder) + 1 if folder else 0:].split("/")[0]
                   for name in self.names | self.folders
                   if os.path.dirname(name) == folder}
        return [".", ".."] + sorted(entries)


if __name__ == "__main__":
    mountpoint, gate, *names = sys.argv[1:]
    fusepy.FUSE(SlowShare(gate, names), mountpoint, foreground=True, nothreads=False,
                attr_timeout=0, entry_timeout=0, negative_timeout=0)
