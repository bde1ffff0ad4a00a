"""A resolver that never answers: it logs the name of every query it reads
to the file named first, and sends nothing back."""
import socket, sys
listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listener.bind(("127.0.0.1", 53))
print("listening", flush=True)
while True:
    query, _ = listener.recvfrom(4096)
    labels, at = [], 12
    while at < len(query) and query[at]:
        labels.append(query[at + 1:at + 1 + query[at]].decode(errors="replace"))
        at += 1 + query[at]
    with open(sys.argv[1], "a") as log:
        log.write(".".join(labels) + "\n")
