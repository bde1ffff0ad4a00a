"""A configuration script's server that takes every connection and answers
none: it holds them until HOLD seconds after the first request came (2
minutes at most), then closes them. Creates READY_FILE once it listens.

    silent_script_server.py PORT READY_FILE HOLD
"""
import select, socket, sys, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(8)
open(sys.argv[2], "w").close()
held, asked, until = [], None, time.time() + 120
while time.time() < until and not (asked and time.time() > asked + float(sys.argv[3])):
    for ready in select.select([server] + held, [], [], 0.2)[0]:
        if ready is server:
            held.append(server.accept()[0])
        elif ready.recv(4096):
            asked = asked or time.time()
for connection in held:
    connection.close()
