#!/usr/bin/env python3
"""An RFC 3161 time stamp of a file from a time-stamp authority, saved beside it:

  timestamp.py --url URL --data FILE --out FILE.tsr

Asks the authority at URL (HTTP POST, application/timestamp-query) for a token over the
SHA-256 of FILE, with the authority's certificate in it, and writes its reply, once it says
the stamp was granted for this file's digest (openssl ts). The reply shows that FILE existed
at the token's time; for SHA256SUMS.sig that is what lets the list's signature be checked
after the signing certificate has expired:
  openssl ts -verify -data SHA256SUMS.sig -in SHA256SUMS.sig.tsr -CAfile <the authority's root>
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import urllib.request


def openssl(*args):
    done = subprocess.run(["openssl"] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    if done.returncode != 0:
        sys.exit("timestamp.py: openssl %s failed:\n%s" % (" ".join(args),
                                                          done.stdout.decode("utf-8", "replace")))
    return done.stdout.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--url", "--data", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        query = os.path.join(work, "query.tsq")
        openssl("ts", "-query", "-data", args.data, "-sha256", "-cert", "-out", query)
        with open(query, "rb") as f:
            request = urllib.request.Request(
                args.url, data=f.read(), headers={"Content-Type": "application/timestamp-query"})
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                reply = response.read()
        except OSError as error:
            sys.exit("timestamp.py: no time stamp from %s: %s" % (args.url, error))
        answer = os.path.join(work, "reply.tsr")
        with open(answer, "wb") as f:
            f.write(reply)
        text = openssl("ts", "-reply", "-in", answer, "-text")
        if not re.search(r"^Status: Granted\.", text, re.M):
            sys.exit("timestamp.py: %s did not grant the time stamp:\n%s" % (args.url, text))
        # The token is over this file, not another: its digest is the file's.
        imprint = text.split("Message data:", 1)[-1].split("Serial number:", 1)[0]
        found = "".join(re.sub(r"[ -]", "", m)
                        for m in re.findall(r"^\s+[0-9a-f]{4} - ([0-9a-f -]+?)\s{2}", imprint, re.M))
        with open(args.data, "rb") as f:
            wanted = hashlib.sha256(f.read()).hexdigest()
        if found != wanted:
            sys.exit("timestamp.py: the token from %s is over %s, not %s" % (args.url, found, wanted))
        os.replace(answer, args.out)
    print("timestamp.py: %s" % args.out)


if __name__ == "__main__":
    main()
