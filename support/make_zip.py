#!/usr/bin/env python3
"""Packs files into a .zip under one folder, the same bytes at every build.

    make_zip.py OUT.zip EPOCH FOLDER FILE...

Each FILE goes in as FOLDER/<its name>, in the order given, after the folder's
own entry. Every entry is dated EPOCH (seconds since 1970, UTC; a zip cannot
date anything before 1980, which then stands for it), whatever the time zone,
and has the modes rwxr-xr-x whatever the umask; no owner is recorded. OUT is
written beside itself first and then put in place."""

import os
import sys
import tempfile
import time
import zipfile

UNIX = 3  # the system an entry's external attributes are for ("version made by")
DIRECTORY_MODE = 0o040755
FILE_MODE = 0o100755


def entry(name, date_time, mode):
    info = zipfile.ZipInfo(name, date_time)
    info.create_system = UNIX
    info.external_attr = mode << 16
    return info


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    out, epoch, folder, files = argv[1], argv[2], argv[3], argv[4:]
    if not epoch.isdigit():
        sys.exit(f"{epoch}: not a number of seconds since 1970")
    date_time = max(time.gmtime(int(epoch))[:6], (1980, 1, 1, 0, 0, 0))
    names = [os.path.basename(f) for f in files]
    if len(set(names)) != len(names):
        sys.exit("two files of the same name: " + " ".join(files))

    handle, temporary = tempfile.mkstemp(prefix=os.path.basename(out) + ".",
                                         dir=os.path.dirname(os.path.abspath(out)))
    try:
        with os.fdopen(handle, "wb") as raw, zipfile.ZipFile(raw, "w") as archive:
            archive.writestr(entry(folder + "/", date_time, DIRECTORY_MODE), b"")
            for path, name in zip(files, names):
                info = entry(f"{folder}/{name}", date_time, FILE_MODE)
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as source:
                    archive.writestr(info, source.read(), compresslevel=9)
        os.chmod(temporary, 0o644)
        os.replace(temporary, out)
    except BaseException:
        os.unlink(temporary)
        raise


if __name__ == "__main__":
    main(sys.argv)
