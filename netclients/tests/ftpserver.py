#!/usr/bin/env python3
"""A real FTP server (pyftpdlib) on 127.0.0.1 for the FTP client's tests.

usage: ftpserver.py PORT ROOT USER PASSWORD
Anonymous read access and one password account, both rooted at ROOT; it
stops by itself after 60 seconds.
"""
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
auth = DummyAuthorizer()
auth.add_user(user, password, root, perm="elr")
auth.add_anonymous(root)
handler = FTPHandler
handler.authorizer = auth
server = FTPServer(("127.0.0.1", port), handler)
threading.Timer(60, server.close_all).start()
server.serve_forever(timeout=0.5)
