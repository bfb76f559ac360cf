"""Writes forms, packages and blobs as C++ byte arrays, for host tests that build their own forms.

A fixture script lives in tests/<folder>/fixtures/<name>.py. The build runs it with the output path as its argument
and tools/ on the import path; the header lands in build/generated/fixtures/<folder>/<name>.h before that folder's
tests compile:

    import sys
    from forms import blob, fixture, ifr

    package = ifr.forms_package([ifr.form_set(GUID, 2, 3, children=[...])])
    data, _ = blob.encode(blob.BlobBuilder(ENGINE_GUID, variables).add_form_set(package).build())
    fixture.write_header(sys.argv[1], "kova::test::small_forms", {"kPackage": package, "kBlob": data})
"""

import os
import re


def header_text(namespace, arrays, origin):
    lines = [f"// Generated from {origin}; edit that script, not this file.", "#pragma once", "",
             "#include <cstdint>", "", f"namespace {namespace} {{", ""]
    for name, data in arrays.items():
        if not re.fullmatch(r"k[A-Z][A-Za-z0-9]*", name):
            raise ValueError(f"{name} is not a constant name (kCamelCase)")
        data = bytes(data)
        lines.append(f"inline constexpr uint8_t {name}[{max(len(data), 1)}] = {{")
        for start in range(0, len(data), 16):
            lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[start : start + 16]) + ",")
        lines.append("};")
        lines.append(f"inline constexpr uint32_t {name}Size = {len(data)};")
        lines.append("")
    lines += [f"}}  // namespace {namespace}", ""]
    return "\n".join(lines)


def write_header(path, namespace, arrays, origin=None):
    import __main__

    origin = origin or os.path.basename(getattr(__main__, "__file__", "a fixture script"))
    text = header_text(namespace, arrays, origin)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
