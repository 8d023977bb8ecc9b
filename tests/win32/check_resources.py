#!/usr/bin/env python3
"""Reads the built Windows program's file back: image settings, version block, icon group,
manifest and debug-symbol file, compared with what the program file must hold.

usage: check_resources.py TAVREL_EXE ICON_ICO COMPANY_NAME
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


class PeFile:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "no PE signature"
        self.machine, sections, _, symbols, symbol_count, optional_size, _ = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        # Names longer than eight bytes are "/<offset>" into the string table after the symbols.
        strings = symbols + 18 * symbol_count
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        assert self.magic == 0x20B, "not a PE32+ image"
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        self.stack_reserve = struct.unpack_from("<Q", data, optional + 72)[0]
        self.resource_rva = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            entry = table + 40 * i
            name = data[entry:entry + 8].rstrip(b"\0").decode()
            if name.startswith("/") and symbols:
                start = strings + int(name[1:])
                name = data[start:data.index(b"\0", start)].decode()
            vsize, rva, raw_size, raw_pointer = struct.unpack_from("<IIII", data, entry + 8)
            self.sections.append((name, rva, max(vsize, raw_size), raw_pointer, raw_size))

    def offset(self, rva):
        for _, start, size, raw_pointer, _ in self.sections:
            if start <= rva < start + size:
                return raw_pointer + rva - start
        raise ValueError(f"RVA {rva:#x} in no section")

    def section(self, name):
        for section_name, _, _, raw_pointer, raw_size in self.sections:
            if section_name == name:
                return self.data[raw_pointer:raw_pointer + raw_size]
        return None

    def resources(self):
        """{type: {name: bytes}}, each name's first language."""
        base = self.offset(self.resource_rva)

        def entries(directory):
            named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if key & 0x80000000:
                    at = base + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        found = {}
        for kind, names in entries(0):
            for name, languages in entries(names & 0x7FFFFFFF):
                _, leaf = next(entries(languages & 0x7FFFFFFF))
                rva, size = struct.unpack_from("<II", self.data, base + leaf)
                found.setdefault(kind, {})[name] = self.data[self.offset(rva):self.offset(rva) + size]
        return found


def version_blocks(data, at=0):
    """One version-resource block: (key, value bytes, children), and the end offset."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = data.index(b"\0\0", at + 6)
    while (key_end - at - 6) % 2:
        key_end = data.index(b"\0\0", key_end + 1)
    key = data[at + 6:key_end].decode("utf-16-le")
    cursor = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[cursor:cursor + value_size]
    cursor = (cursor + value_size + 3) & ~3
    children = []
    while cursor < end:
        child, cursor = version_blocks(data, cursor)
        children.append(child)
        cursor = (cursor + 3) & ~3
    return (key, value, children), end


def check_version(data, company):
    (key, fixed, children), _ = version_blocks(data)
    check(key == "VS_VERSION_INFO", f"version block key {key!r}")
    fields = struct.unpack_from("<13I", fixed)
    check(fields[0] == 0xFEEF04BD, "fixed part signature")
    check(fields[2:6] == (0x00000001, 0x00010000, 0x00000001, 0x00010000),
          f"file and product version {fields[2:6]} (0.1.1.0 expected)")
    check(fields[7] == 0, f"file flags {fields[7]:#x}")
    check(fields[8] == 0x00040004, f"file OS {fields[8]:#x} (VOS_NT_WINDOWS32)")
    check(fields[9] == 1, f"file type {fields[9]} (VFT_APP)")
    by_key = {child[0]: child for child in children}
    check(list(by_key) == ["StringFileInfo", "VarFileInfo"], f"version children {list(by_key)}")
    tables = by_key["StringFileInfo"][2]
    check([t[0] for t in tables] == ["000004b0"], f"string tables {[t[0] for t in tables]}")
    strings = [(s[0], s[1].decode("utf-16-le").rstrip("\0")) for s in tables[0][2]]
    expected = [("CompanyName", company), ("FileDescription", "Tavrel"), ("FileVersion", "0.1.1"),
                ("ProductName", "Tavrel"), ("ProductVersion", "0.1.1")]
    check(strings == expected, f"strings {strings}")
    translation = by_key["VarFileInfo"][2]
    check([(t[0], t[1]) for t in translation] == [("Translation", struct.pack("<HH", 0, 0x04B0))],
          f"translation {translation}")


def ico_images(path):
    data = Path(path).read_bytes()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1
    images = []
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, height or 256, bits, data[offset:offset + size]))
    return images


def check_icons(resources, ico):
    groups = resources.get(RT_GROUP_ICON, {})
    check(list(groups) == [32512], f"icon groups {list(groups)}")
    if 32512 not in groups:
        return
    group = groups[32512]
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
    sizes = [(e[0] or 256) for e in entries]
    check(sizes == [32, 16, 24, 48, 64, 256], f"icon sizes {sizes}")
    expected = ico_images(ico)
    check(len(entries) == len(expected) == 6, f"{len(entries)} icons, {len(expected)} in the .ico")
    for entry, (width, height, bits, image) in zip(entries, expected):
        stored = resources[RT_ICON].get(entry[7], b"")
        check((entry[0] or 256, entry[1] or 256, entry[5]) == (width, height, bits) and bits == 32,
              f"icon entry {entry}")
        check(stored[:8] == b"\x89PNG\r\n\x1a\n", f"icon {entry[7]} is not PNG data")
        check(stored == image, f"icon {entry[7]} differs from the .ico image of size {width}")


def check_manifest(resources):
    manifests = resources.get(RT_MANIFEST, {})
    check(list(manifests) == [1], f"manifests {list(manifests)}")
    root = ElementTree.fromstring(manifests.get(1, b"<none/>"))
    ns = "{urn:schemas-microsoft-com:asm.v1}"
    check([child.tag for child in root] == [ns + "dependency"], f"manifest holds {[c.tag for c in root]}")
    identities = root.findall(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity")
    check(len(identities) == 1, f"{len(identities)} dependencies")
    if identities:
        attributes = identities[0].attrib
        check(attributes.get("name") == "Microsoft.Windows.Common-Controls", f"dependency {attributes}")
        check(attributes.get("version") == "6.0.0.0", f"dependency version {attributes}")
        check(attributes.get("processorArchitecture") == "*", "any processor architecture")
        check(attributes.get("language") == "*", "any language")


def main():
    exe, ico, company = sys.argv[1:4]
    pe = PeFile(Path(exe).read_bytes())
    check(Path(exe).name == "tavrel.exe", f"executable named {Path(exe).name}")
    check(pe.machine == 0x8664, f"machine {pe.machine:#x} (x86-64)")
    check(pe.subsystem == 2, f"subsystem {pe.subsystem} (graphical)")
    check(pe.stack_reserve == 1048576, f"main thread's stack reservation {pe.stack_reserve}")
    resources = pe.resources()
    check(sorted(resources) == sorted([RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST]),
          f"resource types {sorted(resources)}")
    check(list(resources.get(RT_VERSION, {})) == [1], "one version block, 1")
    check_version(resources[RT_VERSION][1], company)
    check_icons(resources, ico)
    check_manifest(resources)
    link = pe.section(".gnu_debuglink")
    check(link is not None and link.split(b"\0")[0] == b"tavrel.debug",
          f"debug link {link[:16] if link else None}")
    debug = Path(exe).with_name("tavrel.debug")
    check(debug.is_file() and debug.stat().st_size > 0, "tavrel.debug beside the executable")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
