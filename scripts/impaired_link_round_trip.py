"""The round trip to the services' namespace: ten connections to a closed
port, timed until refused."""
import socket, statistics, sys, time
times = []
for _ in range(10):
    started = time.monotonic()
    probe = socket.socket()
    probe.settimeout(5)
    try:
        probe.connect((sys.argv[1], 9))
    except ConnectionRefusedError:
        times.append((time.monotonic() - started) * 1000)
    except OSError:
        pass
    finally:
        probe.close()
if not times:
    sys.exit("impaired link: the services' namespace cannot be reached")
print(f"impaired link: round trip {statistics.median(times):.0f} ms median "
      f"({min(times):.0f}-{max(times):.0f} ms, {len(times)} of 10 answered)")
