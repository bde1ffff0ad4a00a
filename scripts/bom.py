#!/usr/bin/env python3
"""Bills of materials (CycloneDX 1.5 JSON) of the release's artefacts, and
their check against the binaries.

  bom.py linux SO VERSION OUT [ARCH] the .so and the libraries it loads
                                     (ARCH: its Debian architecture, by
                                     default amd64)
  bom.py windows DLL VERSION DEPS OUT
                                     the DLL (x86 or x64) and what is linked
                                     into it (DEPS: the prefix of
                                     build-windows-deps.sh for its CPU)
  bom.py check-linux BOM SO          DT_NEEDED of the .so and its CPU against
                                     the bill
  bom.py check-windows BOM DLL       the OpenSSL version text (and its
                                     assembly) and libcurl's source tree
                                     named inside the DLL against the bill
  bom.py debs DEB...                 DEB.cdx.json for each Debian package: the
                                     packages its programs and libraries load
                                     (found among DEB... first)
  bom.py check-debs DEB...           DT_NEEDED of each package's ELF files
                                     against its bill, and the bill against
                                     the package's Depends

The output depends on nothing but its inputs and SOURCE_DATE_EPOCH (the
time stamp), so that two builds of one commit give the same bill.
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import uuid

# Licences of what the DLL links in (SPDX expressions; the texts are
# bundled with the release).
WINDOWS_LICENCES = {
    "openssl": "Apache-2.0",
    "curl": "curl",
    "cjson": "MIT",
}
GCC_RUNTIME_LICENCE = "GPL-3.0-or-later WITH GCC-exception-3.1"
# Debian packages whose copyright file is not machine-readable.
DEBIAN_LICENCES = {
    "libc6": "LGPL-2.1-or-later",
    "libstdc++6": GCC_RUNTIME_LICENCE,
    "libgcc-s1": GCC_RUNTIME_LICENCE,
    "libproxy1v5": "LGPL-2.1-or-later",
}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        for block in iter(lambda: handle.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def debian_package(name):
    """Version and licence of an installed Debian package."""
    version = run("dpkg-query", "-W", "-f=${Version}", name)
    source = run("dpkg-query", "-W", "-f=${source:Package}", name)
    package = name.split(":")[0]
    licence = debian_licence(package) or DEBIAN_LICENCES.get(package)
    return version, source, licence or f"see /usr/share/doc/{package}/copyright"


def debian_licence(package):
    """The licence of the "Files: *" stanza of a machine-readable copyright file."""
    path = f"/usr/share/doc/{package}/copyright"
    try:
        with open(path, encoding="utf-8", errors="replace") as handle:
            text = handle.read()
    except OSError:
        return None
    for stanza in re.split(r"\n\s*\n", text):
        if re.search(r"^Files:\s*\*\s*$", stanza, re.M):
            found = re.search(r"^License:\s*(.+)$", stanza, re.M)
            if found:
                return found.group(1).strip()
    return None


def licence_entry(text, spdx):
    if not text:
        return []
    return [{"expression": text}] if spdx else [{"license": {"name": text}}]


def properties(**values):
    return [{"name": f"orvumember:{key}", "value": value}
            for key, value in sorted(values.items()) if value]


def document(artefact_name, version, path, components, dependencies):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    timestamp = run("date", "-u", "-d", f"@{epoch}", "+%Y-%m-%dT%H:%M:%SZ").strip()
    main = {
        "type": "library",
        "bom-ref": artefact_name,
        "name": artefact_name,
        "version": version,
        "hashes": [{"alg": "SHA-256", "content": sha256(path)}],
        "licenses": [],
    }
    body = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "version": 1,
        "metadata": {"timestamp": timestamp, "component": main},
        "components": components,
        "dependencies": [{"ref": artefact_name, "dependsOn": dependencies}],
    }
    # The serial number is derived from the content, so that it is the same
    # for the same artefact.
    text = json.dumps(body, sort_keys=True)
    body["serialNumber"] = "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, text))
    return body


# ELF machines (as readelf names them) of the Debian architectures built.
ELF_MACHINES = {
    "Advanced Micro Devices X86-64": "amd64",
    "AArch64": "arm64",
    "PowerPC64": "ppc64el",
    "IBM S/390": "s390x",
}


def elf_architecture(path):
    """The Debian architecture of an ELF file's machine."""
    found = re.search(r"^\s*Machine:\s*(.+?)\s*$", run("readelf", "-h", "-W", path), re.M)
    machine = found.group(1) if found else "?"
    return ELF_MACHINES.get(machine, machine)


def needed_libraries(so):
    """The DT_NEEDED entries of an ELF file."""
    dynamic = run("readelf", "-d", "-W", so)
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def owning_package(path):
    """The package (with its architecture) that installed a file."""
    for candidate in (path, os.path.realpath(path)):
        result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.splitlines()[0].split(": ")[0]
    return None


def dynamic_component(soname, package, version, source, licence, arch):
    """A library loaded at run time, from the Debian package that holds it."""
    return {
        "type": "library",
        "bom-ref": soname,
        "name": package,
        "version": version,
        "purl": f"pkg:deb/debian/{package}@{version}?arch={arch}",
        "licenses": licence_entry(licence, False),
        "properties": properties(soname=soname, linkage="dynamic",
                                 source=f"Debian source package {source} {version}"),
    }


def linux(so, version, out, arch="amd64"):
    components = []
    for soname in needed_libraries(so):
        package = library_package(soname, arch)
        if not package:
            sys.exit(f"bom: no Debian package holds {soname}")
        package_version, source, licence = debian_package(package)
        components.append(dynamic_component(soname, package.split(":")[0], package_version, source,
                                            licence, arch))
    write(out, document("liborvumember.so", version, so, components,
                        [c["bom-ref"] for c in components]))


def read_source_record(path):
    values = {}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            key, _, value = line.rstrip("\n").partition("=")
            values[key] = value
    return values


def pe_machine(dll):
    """The CPU a PE file is built for: x86 or x64."""
    with open(dll, "rb") as handle:
        head = handle.read(4096)
    offset = int.from_bytes(head[0x3C:0x40], "little")
    machine = int.from_bytes(head[offset + 4:offset + 6], "little")
    return {0x14C: "x86", 0x8664: "x64"}[machine]


# The MinGW-w64 packages whose runtime each DLL links in.
MINGW_CPU = {"x86": ("i686", "i686"), "x64": ("x86-64", "x86_64")}


def windows(dll, version, deps, out):
    package_cpu, triple_cpu = MINGW_CPU[pe_machine(dll)]
    components = []
    for package in ("openssl", "curl", "cjson"):
        record = read_source_record(os.path.join(deps, "sources", package))
        extra = {key: value for key, value in record.items()
                 if key not in ("version", "url", "sha256")}
        components.append({
            "type": "library",
            "bom-ref": package,
            "name": package,
            "version": record["version"],
            "licenses": licence_entry(WINDOWS_LICENCES[package], True),
            "externalReferences": [{"type": "distribution", "url": record["url"],
                                    "hashes": [{"alg": "SHA-256", "content": record["sha256"]}]}],
            "properties": properties(linkage="static", **extra),
        })
    runtime = [
        ("mingw-w64-runtime", f"mingw-w64-{package_cpu}-dev",
         "the MinGW-w64 C runtime start-up and winpthreads"),
        ("gcc-runtime", f"gcc-mingw-w64-{package_cpu}-posix-runtime",
         f"libgcc and libstdc++ of GCC for {triple_cpu}-w64-mingw32"),
    ]
    for name, package, what in runtime:
        package_version, source, licence = debian_package(package)
        spdx = name == "gcc-runtime"
        components.append({
            "type": "library",
            "bom-ref": name,
            "name": name,
            "version": package_version,
            "description": what,
            "licenses": licence_entry(GCC_RUNTIME_LICENCE if spdx else licence, spdx),
            "properties": properties(linkage="static",
                                     source=f"Debian package {package} {package_version} "
                                            f"(source {source})"),
        })
    write(out, document("orvumember.dll", version, dll, components,
                        [c["bom-ref"] for c in components]))


def write(out, body):
    with open(out, "w", encoding="utf-8") as handle:
        json.dump(body, handle, indent=2, sort_keys=True)
        handle.write("\n")


def load(path):
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)


def check_linux(bom, so):
    listed = sorted(p["value"] for c in load(bom)["components"] for p in c.get("properties", [])
                    if p["name"] == "orvumember:soname")
    needed = sorted(needed_libraries(so))
    if listed != needed:
        sys.exit(f"bom: {bom} lists {listed}, the library needs {needed}")
    arch = elf_architecture(so)
    named = sorted({c["purl"].rpartition("?arch=")[2] for c in load(bom)["components"]})
    if named != [arch]:
        sys.exit(f"bom: {bom} names packages of {named}, the library is built for {arch}")
    print(f"bom: {os.path.basename(so)} ({arch}) needs exactly the {len(needed)} libraries "
          "its bill lists")


def check_windows(bom, dll):
    with open(dll, "rb") as handle:
        data = handle.read()
    versions = {c["name"]: c["version"] for c in load(bom)["components"]}
    found = {
        "openssl": set(re.findall(rb"OpenSSL (\d+\.\d+\.\d+) ", data)),
        # libcurl's version text is linked in only with curl_version(), which
        # the library does not call; its source files' names, which its own
        # code holds, name the tree they were compiled from.
        "curl": set(re.findall(rb"curl-(\d+\.\d+\.\d+)/lib/", data)),
    }
    for name, inside in found.items():
        inside = {v.decode() for v in inside}
        if inside != {versions.get(name)}:
            sys.exit(f"bom: {bom} says {name} {versions.get(name)}, the DLL holds {sorted(inside)}")
    # OpenSSL with its own assembly: the bill says so, and the DLL holds the
    # banner of the assembly's Montgomery multiplication (RSA's arithmetic),
    # which a build without assembly lacks.
    openssl = next(c for c in load(bom)["components"] if c["name"] == "openssl")
    assembly = [p["value"] for p in openssl.get("properties", []) if p["name"] == "orvumember:assembly"]
    cpu = {"x86": b"x86", "x64": b"x86_64"}[pe_machine(dll)]
    if not assembly or b"Montgomery Multiplication for " + cpu + b", CRYPTOGAMS" not in data:
        sys.exit(f"bom: the DLL's OpenSSL lacks its {cpu.decode()} assembly "
                 f"(the bill says: {assembly or 'nothing'})")
    print(f"bom: the DLL holds OpenSSL {versions['openssl']} with its {cpu.decode()} assembly "
          f"and libcurl {versions['curl']}, as its bill says")


class DebianPackage:
    """A built .deb: its control fields and the sonames its ELF files need."""

    def __init__(self, path):
        self.path = path
        fields = run("dpkg-deb", "-f", path, "Package", "Version", "Architecture", "Depends")
        values = dict(re.findall(r"^(\S+): (.*)$", fields, re.M))
        self.name, self.version = values["Package"], values["Version"]
        self.arch, self.depends = values["Architecture"], values.get("Depends", "")
        names = (line.split(None, 5)[5] for line in run("dpkg-deb", "-c", path).splitlines())
        self.files = [name.split(" -> ")[0].lstrip(".") for name in names]
        self.needed = self._needed()

    def _needed(self):
        with tempfile.TemporaryDirectory() as tree:
            subprocess.run(["dpkg-deb", "-x", self.path, tree], check=True)
            needed = set()
            for folder, _, names in os.walk(tree):
                for name in names:
                    path = os.path.join(folder, name)
                    if os.path.islink(path) or not os.path.isfile(path):
                        continue
                    with open(path, "rb") as handle:
                        if handle.read(4) != b"\x7fELF":
                            continue
                    needed.update(needed_libraries(path))
            return sorted(needed)

    def depended_on(self):
        """The package names of the Depends field."""
        return {alternative.split()[0].split(":")[0]
                for relation in self.depends.split(",") if relation.strip()
                for alternative in relation.split("|")}


def library_package(soname, arch):
    """The installed package of an architecture that holds a library (the
    dynamic loader, too, which is outside the multiarch folders)."""
    triplet = run("dpkg-architecture", "-a", arch, "-qDEB_HOST_MULTIARCH").strip()
    for folder in (f"/lib/{triplet}", f"/usr/lib/{triplet}", "/lib64", "/lib", "/usr/lib"):
        path = os.path.join(folder, soname)
        package = owning_package(path) if os.path.exists(path) else None
        if package and (":" not in package or package.endswith((f":{arch}", ":all"))):
            return package
    return None


def debs(*paths):
    packages = [DebianPackage(path) for path in paths]
    for deb in packages:
        components = []
        for soname in deb.needed:
            sibling = next((p for p in packages if any(f.endswith("/" + soname) for f in p.files)),
                           None)
            if sibling:
                components.append(dynamic_component(soname, sibling.name, sibling.version,
                                                "orvumember", "", deb.arch))
                continue
            package = library_package(soname, deb.arch)
            if not package:
                sys.exit(f"bom: no Debian package of {deb.arch} holds {soname}")
            version, source, licence = debian_package(package)
            components.append(dynamic_component(soname, package.split(":")[0], version, source,
                                            licence, deb.arch))
        write(deb.path + ".cdx.json", document(deb.name, deb.version, deb.path, components,
                                               [c["bom-ref"] for c in components]))


def check_debs(*paths):
    for path in paths:
        deb = DebianPackage(path)
        components = load(path + ".cdx.json")["components"]
        listed = sorted(p["value"] for c in components for p in c.get("properties", [])
                        if p["name"] == "orvumember:soname")
        if listed != deb.needed:
            sys.exit(f"bom: the bill of {deb.name} lists {listed}, its files need {deb.needed}")
        undeclared = sorted({c["name"] for c in components} - deb.depended_on())
        if undeclared:
            sys.exit(f"bom: {deb.name} does not depend on {undeclared}, which its bill lists")
        print(f"bom: {deb.name} ({deb.arch}) needs exactly the {len(listed)} libraries its bill "
              "lists, each from a package it depends on")


def main(argv):
    commands = {"linux": ((5, 6), linux), "windows": ((6,), windows),
                "check-linux": ((4,), check_linux), "check-windows": ((4,), check_windows)}
    lists = {"debs": debs, "check-debs": check_debs}
    if len(argv) >= 3 and argv[1] in lists:
        lists[argv[1]](*argv[2:])
        return
    command = commands.get(argv[1]) if len(argv) >= 2 else None
    if not command or len(argv) not in command[0]:
        sys.exit(__doc__)
    command[1](*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
