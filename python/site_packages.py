"""Prints where packages go for install prefix argv[1], relative to it.

The interpreter's default scheme where it lies under the prefix (Debian's
/usr/local/lib/python3.X/dist-packages for /usr/local); the plain prefix
layout (lib/python3.X/site-packages) anywhere else.
"""

import os
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
default = sysconfig.get_path("platlib")
if os.path.commonpath([default, prefix]) == prefix:
    print(os.path.relpath(default, prefix))
else:
    layout = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(layout, prefix))
