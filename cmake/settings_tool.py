#!/usr/bin/env python3
"""Build settings of the library.

  settings_tool.py dev-settings INI      write development settings (once)
  settings_tool.py check INI             validate a settings file
  settings_tool.py generate INI OUT.cpp  write the generated source

Paths inside the INI file are relative to the file itself.
"""
import configparser
import os
import sys


def fail(message):
    print(f"settings: {message}", file=sys.stderr)
    sys.exit(1)


def load(path):
    parser = configparser.ConfigParser(interpolation=None)
    if not parser.read(path, encoding="utf-8"):
        fail(f"cannot read {path}")
    return parser


def resolve(ini_path, relative):
    if not relative:
        return ""
    return os.path.join(os.path.dirname(os.path.abspath(ini_path)), relative)


def services(parser, ini_path):
    if not parser.has_section("services"):
        fail("missing section [services]")
    section = parser["services"]
    values = {}
    for key in ("passport", "pay", "reader"):
        value = section.get(key, "").strip()
        if not value:
            fail(f"[services] {key} is missing")
        values[key] = value
    ca_file = resolve(ini_path, section.get("ca_file", "").strip())
    values["ca_pem"] = ""
    if ca_file:
        try:
            with open(ca_file, encoding="ascii") as handle:
                values["ca_pem"] = handle.read()
        except OSError as error:
            fail(f"cannot read ca_file: {error}")
    return values


def cpp_string(text):
    escaped = "".join(ch if 32 <= ord(ch) < 127 and ch not in '\\"?' else f"\\x{ord(ch):02x}\"\""
                      for ch in text)
    return f'"{escaped}"'


def write_dev_settings(path):
    if os.path.exists(path):
        return
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(
            "[services]\n"
            "passport = https://127.0.0.1:8443/passport/\n"
            "pay = http://127.0.0.1:8080/pay/\n"
            "reader = http://127.0.0.1:8080/reader/\n"
            "ca_file = dev-ca.pem\n")


def generate(ini_path, out_path):
    parser = load(ini_path)
    svc = services(parser, ini_path)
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
    if len(argv) >= 3 and argv[1] == "dev-settings":
        write_dev_settings(argv[2])
    elif len(argv) >= 3 and argv[1] == "check":
        services(load(argv[2]), argv[2])
    elif len(argv) >= 4 and argv[1] == "generate":
        generate(argv[2], argv[3])
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
