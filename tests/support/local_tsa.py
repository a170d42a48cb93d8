"""A throw-away RFC 3161 time-stamp authority on the loopback interface, for the signing
tests: a root and a time-stamping certificate made with openssl, and an HTTP server that
answers each application/timestamp-query with openssl ts -reply. No network beyond
127.0.0.1.

    with LocalTsa(folder) as tsa:
        tsa.url, tsa.root          # where to ask, and the root that verifies its tokens
"""
import http.server
import os
import subprocess
import tempfile
import threading

CONFIG = """\
[ tsa ]
default_tsa = local_tsa
[ local_tsa ]
dir = {folder}
serial = $dir/serial
signer_cert = $dir/tsa.pem
certs = $dir/tsa.pem
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def _openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


class LocalTsa:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        os.makedirs(self.folder, exist_ok=True)
        self.root = os.path.join(self.folder, "tsa-root.pem")
        self.config = os.path.join(self.folder, "tsa.cnf")

    def __enter__(self):
        f = self.folder
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3",
                 "-subj", "/CN=QRN throw-away TSA root", "-keyout", os.path.join(f, "root.key"),
                 "-out", self.root, "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign")
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=QRN throw-away TSA",
                 "-keyout", os.path.join(f, "tsa.key"), "-out", os.path.join(f, "tsa.csr"))
        with open(os.path.join(f, "tsa.ext"), "w") as out:
            out.write("extendedKeyUsage=critical,timeStamping\nbasicConstraints=CA:FALSE\n")
        _openssl("x509", "-req", "-in", os.path.join(f, "tsa.csr"), "-CA", self.root,
                 "-CAkey", os.path.join(f, "root.key"), "-CAcreateserial", "-days", "3",
                 "-extfile", os.path.join(f, "tsa.ext"), "-out", os.path.join(f, "tsa.pem"))
        with open(os.path.join(f, "serial"), "w") as out:
            out.write("01\n")
        with open(self.config, "w") as out:
            out.write(CONFIG.format(folder=f))
        tsa = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                with tempfile.TemporaryDirectory(dir=tsa.folder) as work:
                    with open(os.path.join(work, "q.tsq"), "wb") as q:
                        q.write(query)
                    done = subprocess.run(
                        ["openssl", "ts", "-reply", "-config", tsa.config, "-queryfile",
                         os.path.join(work, "q.tsq"), "-out", os.path.join(work, "r.tsr")],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    reply = open(os.path.join(work, "r.tsr"), "rb").read() \
                        if done.returncode == 0 else b""
                tsa.requests += 1
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.requests = 0
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
