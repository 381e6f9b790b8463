#!/usr/bin/python3
"""Watches the engine's run-information stream and prints it.

    runinfo_client.py --port PORT [--host 127.0.0.1] [--token TOKEN] [--save FILE] [--quiet]

Connects, sends a plain GET request (with the token as "token=..." when one is
given) and reads until the engine closes the connection at the end of its
session. The stream is a fixed 95-byte HTTP response header, then JSON records,
each preceded by "^^": first the 27 chart descriptions, then one record per run
information. Prints the charts' titles and every run information; --save keeps
the bytes after the header. Exits 1 when the stream is not of that form.
"""
import argparse
import json
import socket
import sys

HEADER = (b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-type: text/html\r\n"
          b"Access-Control-Allow-Origin: *\r\n\r\n")


def fail(text):
    print("runinfo_client: " + text, file=sys.stderr)
    sys.exit(1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--token")
    ap.add_argument("--save")
    ap.add_argument("--quiet", action="store_true")
    args = ap.parse_args()

    with socket.create_connection((args.host, args.port), timeout=60) as s:
        target = "/" + ("?token=" + args.token if args.token else "")
        s.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\n\r\n" % (target, args.host)).encode("ascii"))
        print("connected", flush=True)
        data = bytearray()
        while True:
            chunk = s.recv(1 << 16)
            if not chunk:
                break
            data += chunk

    if len(data) < len(HEADER) or bytes(data[:len(HEADER)]) != HEADER:
        fail("the stream does not start with the 95-byte response header")
    body = bytes(data[len(HEADER):])
    if args.save:
        with open(args.save, "wb") as f:
            f.write(body)
    parts = body.split(b"^^")
    if parts[0] != b"":
        fail("the stream does not start with a record separator")
    records = [json.loads(p.decode("utf-8")) for p in parts[1:]]
    charts = [r for r in records if r.get("Object") == "Chart"]
    infos = [r for r in records if r.get("Object") == "RunInfo"]
    if len(charts) != 27 or any(r.get("Object") != "Chart" for r in records[:27]):
        fail("expected 27 chart records first, got %d" % len(charts))
    if len(charts) + len(infos) != len(records):
        fail("records other than charts and run infos")
    print("header ok")
    print("charts %d" % len(charts))
    if not args.quiet:
        for r in charts:
            c = r["Chart"]
            print("  chart %-34s %2d types" % (c["m_sChartTitle"], len(c["m_runInfoTypes"])))
        for r in infos:
            i = r["RunInfo"]
            t = i["RunInfoType"]
            print("  %8d ms  [%2d] %s = %s" % (i["time"], t["category"], t["name"], i.get("value")))
    print("run infos %d" % len(infos))


if __name__ == "__main__":
    main()
