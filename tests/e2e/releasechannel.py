#!/usr/bin/python3
"""A stand-in for the engine's nightly release channel, reached only as an HTTPS proxy on
127.0.0.1: it answers CONNECT for GitHub's hosts itself, with a certificate of a test
authority made here, and never opens a connection of its own.

    releasechannel.py FOLDER TAG (good|bad)

In FOLDER it writes ca.pem (the authority the engine is to trust), yt-dlp (the "new" release:
a zip application that answers TAG to --version) and, once listening, port (its port number,
written last). It serves the release information naming TAG, the file of update locks with none in it,
the release and SHA2-256SUMS with the release's true digest ("good") or another ("bad"), each
both where an engine of 2023 asks (/releases/latest/download/NAME) and where a current one asks
once it knows the tag (/releases/download/TAG/NAME).
Every request is appended to FOLDER/requests as "HOST PATH"; anything else gets 404.
"""

import hashlib
import http.server
import io
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import zipfile

HOSTS = ("api.github.com", "github.com", "objects.githubusercontent.com")
REPOSITORY = "yt-dlp/yt-dlp-nightly-builds"


def make_authority(folder):
    """A test authority and a certificate it signs for HOSTS."""
    def openssl(*args):
        subprocess.run(("openssl",) + args, check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=Pelorin test authority", "-keyout", "ca.key", "-out", "ca.pem")
    with open(os.path.join(folder, "host.ext"), "w") as f:
        f.write("subjectAltName=" + ",".join(f"DNS:{h}" for h in HOSTS) + "\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=github.com",
            "-keyout", "host.key", "-out", "host.csr")
    openssl("x509", "-req", "-in", "host.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "host.ext", "-out", "host.pem")


def make_release(tag):
    buffer = io.BytesIO()
    buffer.write(b"#!/usr/bin/python3\n")
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("__main__.py", "import sys\n"
                         f"if '--version' in sys.argv:\n    print({tag!r})\n"
                         "else:\n    sys.exit(2)\n")
    return buffer.getvalue()


def main():
    folder, tag, checksum = sys.argv[1], sys.argv[2], sys.argv[3]
    make_authority(folder)
    release = make_release(tag)
    with open(os.path.join(folder, "yt-dlp"), "wb") as f:
        f.write(release)
    digest = hashlib.sha256(release if checksum == "good" else b"another file").hexdigest()
    assets = {
        "_update_spec": b"# no locks\n",
        "yt-dlp": release,
        "SHA2-256SUMS": f"{digest}  yt-dlp\n".encode(),
    }
    routes = {
        ("api.github.com", f"/repos/{REPOSITORY}/releases/latest"):
            json.dumps({"tag_name": tag, "name": tag}).encode(),
    }
    for download in (f"/{REPOSITORY}/releases/latest/download/",
                     f"/{REPOSITORY}/releases/download/{tag}/"):
        for name, body in assets.items():
            routes[("github.com", download + name)] = body

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(os.path.join(folder, "host.pem"), os.path.join(folder, "host.key"))
    journal = open(os.path.join(folder, "requests"), "a", buffering=1)
    lock = threading.Lock()

    class Tunnel(http.server.BaseHTTPRequestHandler):
        """The proxy side: only CONNECT to one of HOSTS on 443."""
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_CONNECT(self):
            host, _, port = self.path.partition(":")
            if host not in HOSTS or port != "443":
                with lock:
                    journal.write(f"refused CONNECT {self.path}\n")
                self.send_error(403)
                return
            self.send_response(200, "Connection established")
            self.end_headers()
            self.wfile.flush()
            try:
                connection = tls.wrap_socket(self.connection, server_side=True)
            except (ssl.SSLError, OSError):
                self.close_connection = True
                return
            try:
                Origin(connection, self.client_address, host)
            finally:
                connection.close()
            self.close_connection = True

    class Origin(http.server.BaseHTTPRequestHandler):
        """The origin side, inside the tunnel."""
        protocol_version = "HTTP/1.1"

        def __init__(self, connection, address, host):
            self.host = host
            super().__init__(connection, address, None)

        def log_message(self, *args):
            pass

        def do_GET(self):
            path = self.path.split("?")[0]
            with lock:
                journal.write(f"{self.host} {path}\n")
            body = routes.get((self.host, path))
            self.send_response(200 if body is not None else 404)
            body = body if body is not None else b"not found\n"
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Tunnel)
    partial = os.path.join(folder, "port.partial")
    with open(partial, "w") as f:
        f.write(f"{server.server_address[1]}\n")
    os.replace(partial, os.path.join(folder, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
