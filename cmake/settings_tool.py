#!/usr/bin/env python3
"""Build settings of the library.

  settings_tool.py dev-settings INI      write development settings (once)
  settings_tool.py check INI             validate a settings file; prints the
                                         files it refers to (one a line)
  settings_tool.py generate INI OUT.cpp  write the generated source

Paths inside the INI file are relative to the file itself. Service
addresses are http or https URLs with a host and a path that ends in "/";
[handoff] origins, when given, lists the origins ("scheme://host[:port]",
space-separated) whose addresses may hand a login or payment result to the
library (by default those of the passport and pay services). A malformed
file gives one line naming the file, the key and what is wrong. The [keys]
section holds the key material in plain form; the generated source holds
only its stored forms: the modulus text AES-256-CBC-encrypted into a
320-byte block, the AES key and initialisation vector, the request-signing
key and the pay service's signing text each XOR-ed with a one-byte
scrambling key. Only the two scrambling keys are kept in plain.
[network] proxy chooses the proxy of every transfer: "system" (the default:
the user's settings), "none" (always a direct connection) or one proxy's
address, "http://[user:password@]host:port" (also https, socks4, socks4a,
socks5, socks5h), with no path.
"""
import base64
import configparser
import os
import secrets
import shutil
import string
import subprocess
import sys
import urllib.parse

MODULUS_BLOCK_BYTES = 320
MODULUS_BYTES = 128  # NETSDK_RSA_MODULUS_BYTES of the public header
AES_KEY_BYTES = 32
AES_IV_BYTES = 16
SIGNING_TEXT_BYTES = 27
PUBLIC_EXPONENT = 65537


class SettingsError(Exception):
    """What is wrong with the settings file, naming the key concerned."""


def fail(message):
    raise SettingsError(message)


def load(path):
    # strict: a section or key given twice is an error, not a silent override
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    try:
        with open(path, encoding="utf-8") as handle:
            parser.read_file(handle)
    except OSError as error:
        fail(f"cannot read the file: {error.strerror or error}")
    except UnicodeDecodeError as error:
        fail(f"not UTF-8 text (byte {error.start})")
    except configparser.DuplicateSectionError as error:
        fail(f"line {error.lineno}: section [{error.section}] is given twice")
    except configparser.DuplicateOptionError as error:
        fail(f"line {error.lineno}: [{error.section}] {error.option} is given twice")
    except configparser.MissingSectionHeaderError as error:
        fail(f"line {error.lineno}: a setting before the first [section]")
    except configparser.ParsingError as error:
        lines = ", ".join(str(number) for number, _ in error.errors)
        fail(f"line {lines}: not a [section] or a 'key = value' line")
    except configparser.Error as error:
        fail(f"not a settings file: {error.message}")
    return parser


def resolve(ini_path, relative):
    if not relative:
        return ""
    return os.path.join(os.path.dirname(os.path.abspath(ini_path)), relative)


def split_url(text):
    """urlsplit of an address that holds no white space or control byte."""
    if any(ord(ch) <= 0x20 or ord(ch) == 0x7F for ch in text):
        raise ValueError("holds a space or a control character")
    try:
        parts = urllib.parse.urlsplit(text)
        parts.port  # raises on a port that is not a number in range
    except ValueError as error:
        raise ValueError(str(error)) from None
    if parts.scheme not in ("http", "https"):
        raise ValueError(f"the scheme must be http or https, not {parts.scheme or 'none'}")
    if not parts.hostname:
        raise ValueError("it has no host")
    if parts.username is not None or parts.password is not None:
        raise ValueError("it must not carry a user name or password")
    return parts


def service_url(key, text):
    try:
        parts = split_url(text)
        if parts.query or parts.fragment or "?" in text or "#" in text:
            raise ValueError("it must not have a query or fragment")
        if not parts.path.endswith("/"):
            raise ValueError('its path must end with "/"')
    except ValueError as error:
        fail(f"[services] {key} = {text!r}: {error}")
    return text


def origin_text(text):
    """The origin as scheme://host[:port], scheme and host in lower case."""
    try:
        parts = split_url(text)
        if parts.path or parts.query or parts.fragment or "?" in text or "#" in text:
            raise ValueError("an origin is scheme://host[:port], with no path")
    except ValueError as error:
        fail(f"[handoff] origins: {text!r}: {error}")
    host = parts.hostname
    if ":" in host:  # IPv6 literal
        host = f"[{host}]"
    port = f":{parts.port}" if parts.port is not None else ""
    return f"{parts.scheme}://{host}{port}"


def optional_section(parser, name, only_key):
    """The section (None when absent), which may hold only `only_key`."""
    if not parser.has_section(name):
        return None
    section = parser[name]
    for key in section:
        if key != only_key:
            fail(f"[{name}] {key}: unknown key (only {only_key})")
    return section


def handoff(parser):
    section = optional_section(parser, "handoff", "origins")
    if section is None or "origins" not in section:
        return ""
    origins = section["origins"].split()
    if not origins:
        fail("[handoff] origins: empty (leave the key out for the passport and pay services)")
    return " ".join(origin_text(origin) for origin in origins)


PROXY_SCHEMES = ("http", "https", "socks4", "socks4a", "socks5", "socks5h")


def proxy_setting(parser):
    """"" for the system's proxy, "none", or the one proxy's address."""
    section = optional_section(parser, "network", "proxy")
    if section is None:
        return ""
    text = section.get("proxy", "system").strip()
    if text in ("system", "none"):
        return "" if text == "system" else "none"
    try:
        if any(ord(ch) <= 0x20 or ord(ch) == 0x7F for ch in text):
            raise ValueError("holds a space or a control character")
        parts = urllib.parse.urlsplit(text)
        if parts.scheme not in PROXY_SCHEMES:
            raise ValueError("system, none or a proxy address (" + ", ".join(PROXY_SCHEMES) +
                             f"), not scheme {parts.scheme or 'none'}")
        if not parts.hostname or parts.port is None:
            raise ValueError("a proxy address names its host and port")
        if parts.path not in ("", "/") or parts.query or parts.fragment:
            raise ValueError("a proxy address has no path")
    except ValueError as error:
        fail(f"[network] proxy = {text!r}: {error}")
    return text


def services(parser, ini_path):
    if not parser.has_section("services"):
        fail("missing section [services]")
    section = parser["services"]
    values = {}
    for key in ("passport", "pay", "reader"):
        value = section.get(key, "").strip()
        if not value:
            fail(f"[services] {key} is missing")
        values[key] = service_url(key, value)
    ca_file = resolve(ini_path, section.get("ca_file", "").strip())
    values["ca_pem"] = ""
    if ca_file:
        try:
            with open(ca_file, encoding="ascii") as handle:
                values["ca_pem"] = handle.read()
        except OSError as error:
            fail(f"[services] ca_file: cannot read {ca_file}: {error.strerror or error}")
        except UnicodeDecodeError:
            fail(f"[services] ca_file: {ca_file} is not ASCII PEM text")
    values["handoff_origins"] = handoff(parser)
    values["proxy"] = proxy_setting(parser)
    return values


# --- [keys] ---------------------------------------------------------------------

def der_read(data, pos, expected_tag):
    """One DER element at pos: returns (contents, position after it)."""
    if pos + 2 > len(data) or data[pos] != expected_tag:
        raise ValueError("unexpected DER structure")
    length = data[pos + 1]
    pos += 2
    if length & 0x80:
        count = length & 0x7F
        if count == 0 or count > 4 or pos + count > len(data):
            raise ValueError("bad DER length")
        length = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    if pos + length > len(data):
        raise ValueError("truncated DER element")
    return data[pos:pos + length], pos + length


def rsa_public_numbers(pem_text):
    """(modulus, exponent) of a PEM "PUBLIC KEY" or "RSA PUBLIC KEY"."""
    lines = [line.strip() for line in pem_text.strip().splitlines()]
    if len(lines) < 3 or not lines[0].startswith("-----BEGIN ") or not lines[-1].startswith("-----END "):
        raise ValueError("not a PEM file")
    label = lines[0][len("-----BEGIN "):].rstrip("-")
    der = base64.b64decode("".join(lines[1:-1]), validate=True)
    if label == "PUBLIC KEY":  # SubjectPublicKeyInfo
        info, _ = der_read(der, 0, 0x30)
        _, pos = der_read(info, 0, 0x30)  # algorithm identifier
        bits, _ = der_read(info, pos, 0x03)
        if not bits or bits[0] != 0:
            raise ValueError("bad public key bit string")
        der = bits[1:]
    elif label != "RSA PUBLIC KEY":
        raise ValueError(f"unexpected PEM label {label!r} (an RSA public key is needed)")
    key, _ = der_read(der, 0, 0x30)
    modulus, pos = der_read(key, 0, 0x02)
    exponent, _ = der_read(key, pos, 0x02)
    return int.from_bytes(modulus, "big"), int.from_bytes(exponent, "big")


def scramble_key(section, name):
    text = section.get(name, "").strip()
    try:
        value = int(text, 0)
    except ValueError:
        fail(f"[keys] {name} must be a byte such as 0x5A, not {text!r}")
    if not 1 <= value <= 255:
        fail(f"[keys] {name} must lie between 0x01 and 0xFF")
    return value


def plain_bytes(section, name, length, scramble_name, scramble):
    text = section.get(name, "")
    try:
        value = text.encode("ascii")
    except UnicodeEncodeError:
        fail(f"[keys] {name} must be ASCII text")
    if len(value) != length:
        fail(f"[keys] {name} must be exactly {length} characters, not {len(value)}")
    if 0 in value:
        fail(f"[keys] {name} must not hold a zero byte")
    if scramble in value:
        fail(f"[keys] {name} holds the byte 0x{scramble:02X}, equal to {scramble_name}: "
             "its scrambled form would end there")
    return value


def keys(parser, ini_path):
    if not parser.has_section("keys"):
        fail("missing section [keys]")
    section = parser["keys"]
    values = {}
    key_file = resolve(ini_path, section.get("rsa_public_key", "").strip())
    if not key_file:
        fail("[keys] rsa_public_key is missing")
    try:
        with open(key_file, encoding="ascii") as handle:
            modulus, exponent = rsa_public_numbers(handle.read())
    except (OSError, ValueError, UnicodeDecodeError) as error:
        fail(f"[keys] cannot read rsa_public_key {key_file}: {error}")
    if exponent != PUBLIC_EXPONENT:
        fail(f"[keys] rsa_public_key must have the public exponent {PUBLIC_EXPONENT}, not {exponent}")
    digits = str(modulus).encode("ascii")
    if len(digits) > MODULUS_BLOCK_BYTES:
        fail(f"[keys] rsa_public_key: the modulus has {len(digits)} decimal digits, more than the "
             f"{MODULUS_BLOCK_BYTES} that its block holds (use a key of at most 1024 bits)")
    # The public header documents buffer sizes for a 128-byte modulus.
    if (modulus.bit_length() + 7) // 8 != MODULUS_BYTES:
        fail(f"[keys] rsa_public_key: the modulus is {(modulus.bit_length() + 7) // 8} bytes long; this "
             f"library's public header is made for a {MODULUS_BYTES}-byte (1024-bit) modulus")
    values["modulus_digits"] = digits
    values["rsa_public_key_file"] = key_file

    values["aes_key_scramble"] = scramble_key(section, "aes_key_scramble")
    values["signing_key_scramble"] = scramble_key(section, "signing_key_scramble")
    values["aes_key"] = plain_bytes(section, "aes_key", AES_KEY_BYTES, "aes_key_scramble",
                                    values["aes_key_scramble"])
    iv = section.get("aes_iv", "")
    if len(iv) != AES_IV_BYTES or not all(ch in string.ascii_letters + string.digits for ch in iv):
        fail(f"[keys] aes_iv must be exactly {AES_IV_BYTES} ASCII letters and digits")
    values["aes_iv"] = iv.encode("ascii")
    for name in ("signing_key", "pay_signing_text"):
        values[name] = plain_bytes(section, name, SIGNING_TEXT_BYTES, "signing_key_scramble",
                                   values["signing_key_scramble"])
    return values


def xor_text(plain, key):
    return bytes(byte ^ key for byte in plain)


def aes_256_cbc_encrypt(data, key, iv):
    openssl = shutil.which("openssl")
    if not openssl:
        fail("the openssl command is needed to encrypt the modulus block")
    result = subprocess.run(
        [openssl, "enc", "-aes-256-cbc", "-nopad", "-K", key.hex(), "-iv", iv.hex()],
        input=data, capture_output=True, check=False)
    if result.returncode != 0 or len(result.stdout) != len(data):
        fail(f"openssl enc failed: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def modulus_block(values):
    digits = values["modulus_digits"]
    block = digits + bytes(MODULUS_BLOCK_BYTES - len(digits))
    return aes_256_cbc_encrypt(block, values["aes_key"], values["aes_iv"])


def cpp_bytes(data):
    rows = []
    for start in range(0, len(data), 16):
        rows.append("    " + ", ".join(f"0x{byte:02x}" for byte in data[start:start + 16]) + ",")
    return "{\n" + "\n".join(rows) + "\n}"


def cpp_string(text):
    escaped = "".join(ch if 32 <= ord(ch) < 127 and ch not in '\\"?' else f"\\x{ord(ch):02x}\"\""
                      for ch in text)
    return f'"{escaped}"'


def random_text(length, avoid):
    alphabet = [ch for ch in string.ascii_letters + string.digits if ord(ch) != avoid]
    return "".join(secrets.choice(alphabet) for _ in range(length))


def write_dev_settings(path):
    """Development settings with fresh random keys, written once per build tree."""
    if os.path.exists(path) and load(path).has_section("keys"):
        return
    aes_scramble = 0x5A
    signing_scramble = 0x3C
    text = (
        "[services]\n"
        "passport = https://127.0.0.1:8443/passport/\n"
        "pay = http://127.0.0.1:8080/pay/\n"
        "reader = http://127.0.0.1:8080/reader/\n"
        "ca_file = dev-ca.pem\n"
        "[keys]\n"
        "rsa_public_key = rsa-public.pem\n"
        "# Read only by the tests and the reference services, never built in.\n"
        "rsa_private_key = rsa-private.pem\n"
        f"aes_key = {random_text(AES_KEY_BYTES, aes_scramble)}\n"
        f"aes_iv = {random_text(AES_IV_BYTES, -1)}\n"
        f"aes_key_scramble = 0x{aes_scramble:02X}\n"
        f"signing_key_scramble = 0x{signing_scramble:02X}\n"
        f"signing_key = {random_text(SIGNING_TEXT_BYTES, signing_scramble)}\n"
        f"pay_signing_text = {random_text(SIGNING_TEXT_BYTES, signing_scramble)}\n")
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(temporary, path)


def check(ini_path):
    parser = load(ini_path)
    services(parser, ini_path)
    values = keys(parser, ini_path)
    ca_file = resolve(ini_path, parser["services"].get("ca_file", "").strip())
    for path in (ini_path, ca_file, values["rsa_public_key_file"]):
        if path:
            print(os.path.abspath(path))


def generate(ini_path, out_path):
    parser = load(ini_path)
    svc = services(parser, ini_path)
    key_values = keys(parser, ini_path)
    stored_aes_key = xor_text(key_values["aes_key"], key_values["aes_key_scramble"])
    stored_aes_iv = xor_text(key_values["aes_iv"], key_values["aes_key_scramble"])
    stored_signing_key = xor_text(key_values["signing_key"], key_values["signing_key_scramble"])
    stored_pay_text = xor_text(key_values["pay_signing_text"], key_values["signing_key_scramble"])
    body = [
        "// Generated from the build settings; do not edit.",
        '#include "codec/build_settings.h"',
        "",
        "namespace orvu::build_settings {",
        "",
        f"const char kPassportBaseUrl[] = {cpp_string(svc['passport'])};",
        f"const char kPayBaseUrl[] = {cpp_string(svc['pay'])};",
        f"const char kReaderBaseUrl[] = {cpp_string(svc['reader'])};",
        f"const char kTrustedCaPem[] = {cpp_string(svc['ca_pem'])};",
        f"const char kHandoffOrigins[] = {cpp_string(svc['handoff_origins'])};",
        f"const char kProxy[] = {cpp_string(svc['proxy'])};",
        "",
        f"const unsigned char kModulusBlock[kModulusBlockBytes] = {cpp_bytes(modulus_block(key_values))};",
        f"const unsigned char kScrambledAesKey[kAesKeyBytes + 1] = {cpp_bytes(stored_aes_key + bytes(1))};",
        f"const unsigned char kAesKeyScramble = 0x{key_values['aes_key_scramble']:02x};",
        f"const unsigned char kScrambledAesIv[kAesIvBytes] = {cpp_bytes(stored_aes_iv)};",
        f"const unsigned char kSigningKeyScramble = 0x{key_values['signing_key_scramble']:02x};",
        f"const unsigned char kScrambledSigningKey[kSigningTextBytes + 1] = {cpp_bytes(stored_signing_key + bytes(1))};",
        f"const unsigned char kScrambledPaySigningText[kSigningTextBytes + 1] = {cpp_bytes(stored_pay_text + bytes(1))};",
        "",
        "}  // namespace orvu::build_settings",
        "",
    ]
    new_text = "\n".join(body)
    if os.path.exists(out_path):
        with open(out_path, encoding="utf-8") as handle:
            if handle.read() == new_text:
                return
    with open(out_path, "w", encoding="utf-8") as handle:
        handle.write(new_text)


def main(argv):
    commands = {"dev-settings": (3, write_dev_settings), "check": (3, check),
                "generate": (4, generate)}
    command = commands.get(argv[1]) if len(argv) >= 2 else None
    if not command or len(argv) != command[0]:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    try:
        command[1](*argv[2:])
    except SettingsError as error:
        print(f"settings: {argv[2]}: {error}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv)
