"""The times of each operation on loopback and on the impaired link, side
by side, from the "timing:" lines of the programs' logs."""
import re, sys
times = {}
for path in sys.argv[1:]:
    for line in open(path, errors="replace"):
        found = re.match(r"timing: link=(\S+) op=(\S+) ms=(\d+)", line)
        if found:
            times.setdefault(found[2], {})[found[1]] = found[3]
print("%-28s%12s%13s" % ("operation", "loopback ms", "impaired ms"))
for op, by_link in times.items():
    print("%-28s%12s%13s" % (op, by_link.get("loopback", "-"), by_link.get("impaired", "-")))
