#!/usr/bin/env python3
"""A loopback HTTP server that misbehaves on purpose, for comparing how the
Linux and Windows builds of tv report failures. Prints its port, then serves
until killed. The first path segment picks the fault:

  /redirect/...  302 to the same path on another origin (127.0.0.2)
  /unauth/...    401 with a JSON body
  /cut/...       announces 100 bytes of body, sends 3 and closes
  /chunkcut/...  a chunked body that ends in the middle of a chunk
  /empty/...     closes without answering
  /slow/...      reads the request and never answers
"""
import socket
import sys
import threading
import time


def answer(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        part = conn.recv(65536)
        if not part:
            return
        data += part
    target = data.split(b" ", 2)[1].decode()
    fault = target.strip("/").split("/", 1)[0]
    port = conn.getsockname()[1]
    if fault == "redirect":
        rest = target.split("/", 2)[2] if target.count("/") > 1 else ""
        conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2:%d/%s\r\nContent-Length: 0\r\n\r\n"
                     % (port, rest.encode()))
    elif fault == "unauth":
        body = b'{"error":"unauthorized"}'
        conn.sendall(b"HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n%s"
                     % (len(body), body))
    elif fault == "cut":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n[\"1")
    elif fault == "chunkcut":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                     b"10\r\n[\"1")
    elif fault == "slow":
        time.sleep(120)
    # "empty" and anything else: close without a word.


def serve(conn):
    try:
        answer(conn)
    except OSError:
        pass
    finally:
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()


def main():
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)
    print(srv.getsockname()[1], flush=True)
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
