#!/usr/bin/env python3
"""Writes proof-vectors.json: the invitation lookup, key and proof, the commitment and the join
code of fixed inputs, computed with Python's own hashlib and hmac, so the client's digests are
held against a second implementation. Run it again only when the labels change:

    python3 proof_vectors.py > proof-vectors.json
"""
import hashlib
import hmac
import json
import sys

LABELS = {
    "lookup": b"travoline-invitation-lookup",
    "key": b"travoline-invitation-key",
    "proof": b"travoline-invitation-proof",
    "join": b"travoline-join-challenge",
}


def sha256(*pieces):
    h = hashlib.sha256()
    for p in pieces:
        h.update(p)
    return h.digest()


def lookup(code):
    return sha256(LABELS["lookup"], b"\0", code.encode("ascii"))


def key(code):
    return sha256(LABELS["key"], b"\0", code.encode("ascii"))


def proof(code, fingerprint, nonce):
    return hmac.new(key(code), LABELS["proof"] + b"\0" + fingerprint + nonce, hashlib.sha256).digest()


def join_digest(fingerprint, client, server):
    return sha256(LABELS["join"], b"\0", fingerprint, client, server)


def join_code(fingerprint, client, server):
    n = int.from_bytes(join_digest(fingerprint, client, server)[:8], "big")
    return "%06d" % (n % 1000000)


def server_nonce_giving(fingerprint, client, remainder):
    """The first server nonce, counting up from zero, whose join digest leaves `remainder`."""
    i = 0
    while True:
        server = i.to_bytes(32, "big")
        n = int.from_bytes(join_digest(fingerprint, client, server)[:8], "big")
        if n % 1000000 == remainder:
            return server
        i += 1


def main():
    fingerprint = sha256(b"a server's key")
    client = bytes(range(32))
    codes = ["ABCDEFGHJKMN", "PQRSTVWXYZ234567", "23456789ABCD"]
    invitations = [{"code": c, "lookup": lookup(c).hex(), "key": key(c).hex()} for c in codes]
    proofs = [
        {"code": c, "fingerprint": fingerprint.hex(), "nonce": client.hex(), "proof": proof(c, fingerprint, client).hex()}
        for c in codes
    ]
    commitments = [
        {"nonce": n.hex(), "commitment": sha256(n).hex()} for n in (bytes(32), client, bytes([0xFF]) * 32)
    ]
    servers = [bytes([0xA5]) * 32, server_nonce_giving(fingerprint, client, 0), server_nonce_giving(fingerprint, client, 42)]
    join_codes = [
        {
            "fingerprint": fingerprint.hex(),
            "clientNonce": client.hex(),
            "serverNonce": s.hex(),
            "code": join_code(fingerprint, client, s),
        }
        for s in servers
    ]
    out = {
        "labels": {k: v.decode("ascii") for k, v in LABELS.items()},
        "invitations": invitations,
        "proofs": proofs,
        "commitments": commitments,
        "joinCodes": join_codes,
    }
    json.dump(out, sys.stdout, indent=2)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
