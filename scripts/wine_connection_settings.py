"""The Internet settings' DefaultConnectionSettings value, in hex for
`wine reg add /t REG_BINARY`: version 0x46, a counter, the flags (0x1
direct, 0x2 the proxy, 0x4 the script address), then the proxy, the bypass
list and the script address, each its byte count and its bytes.

    wine_connection_settings.py FLAGS PROXY BYPASS SCRIPT
"""
import struct, sys
data = struct.pack("<III", 0x46, 1, int(sys.argv[1], 0))
for text in sys.argv[2:5]:
    data += struct.pack("<I", len(text)) + text.encode("ascii")
print((data + bytes(32)).hex())
