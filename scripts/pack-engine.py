#!/usr/bin/python3
"""Packs an installed yt_dlp Python package into the engine resource: a Python zip application
that the engine's own updater takes for its official zip release.

    pack-engine.py --source /usr/lib/python3/dist-packages/yt_dlp --output FILE
                   [--interpreter /usr/bin/python3]

The archive holds yt_dlp/ with every module's bytecode stored as NAME.pyc beside NAME.py (the
layout zipimport reads; it cannot use __pycache__ and cannot write bytecode of its own, so
without it every start would compile the whole engine), and __main__.py at its root. The
bytecode is compiled by this interpreter, which must be the one named on the first line.
The version record keeps the engine's version, release commit and channel, and drops a
distribution's variant and update hint, so the updater neither refuses nor names a package
manager, and `-v` reports "(zip)". Entries carry one fixed date, so the same source gives the
same bytes.
"""

import argparse
import ast
import importlib.util
import io
import marshal
import os
import sys
import zipfile

# 2000-01-01: any fixed date; the unchecked hash-based bytecode does not compare it.
FIXED_DATE = (2000, 1, 1, 0, 0, 0)

VERSION_FIELDS = ("__version__", "RELEASE_GIT_HEAD", "CHANNEL")


def fail(message):
    print(f"pack-engine: {message}", file=sys.stderr)
    sys.exit(1)


def version_record(text):
    """The release build's version.py from the installed one's values."""
    values = {}
    for node in ast.parse(text).body:
        if (isinstance(node, ast.Assign) and len(node.targets) == 1
                and isinstance(node.targets[0], ast.Name)
                and isinstance(node.value, ast.Constant)):
            values[node.targets[0].id] = node.value.value
    if not isinstance(values.get("__version__"), str) or not values["__version__"]:
        fail("the engine's version.py names no __version__")
    values.setdefault("RELEASE_GIT_HEAD", None)
    values.setdefault("CHANNEL", "stable")
    lines = ["# Version record of a release build, packed from an installed engine", ""]
    lines += [f"{name} = {values[name]!r}" for name in VERSION_FIELDS]
    lines += ["", "VARIANT = None", "", "UPDATE_HINT = None", ""]
    return "\n".join(lines).encode("utf-8")


def bytecode(source, name):
    """Unchecked hash-based bytecode (PEP 552): valid whatever date the entry carries."""
    code = compile(source, name, "exec", dont_inherit=True)
    header = importlib.util.MAGIC_NUMBER + (1).to_bytes(4, "little")
    return header + importlib.util.source_hash(source) + marshal.dumps(code)


def modules(package):
    """(name inside the archive, source bytes) of every module, sorted."""
    parent = os.path.dirname(package)
    found = []
    for folder, subfolders, files in os.walk(package):
        subfolders[:] = sorted(d for d in subfolders if d != "__pycache__")
        for file in sorted(files):
            if file.endswith(".py"):
                path = os.path.join(folder, file)
                found.append((os.path.relpath(path, parent).replace(os.sep, "/"), path))
    found.sort()
    result = []
    for name, path in found:
        with open(path, "rb") as f:
            source = f.read()
        if name == "yt_dlp/version.py":
            source = version_record(source.decode("utf-8"))
        result.append((name, source))
    return result


def add(archive, name, data):
    info = zipfile.ZipInfo(name, FIXED_DATE)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    archive.writestr(info, data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the installed yt_dlp package folder")
    parser.add_argument("--output", required=True, help="the engine resource to write")
    parser.add_argument("--interpreter", default="/usr/bin/python3",
                        help="the interpreter named on the first line")
    args = parser.parse_args()

    package = os.path.abspath(args.source)
    if not os.path.isfile(os.path.join(package, "__init__.py")):
        fail(f"{package} is not a Python package")
    if not os.path.isfile(os.path.join(package, "version.py")):
        fail(f"{package} has no version.py")
    if not os.path.isfile(os.path.join(package, "__main__.py")):
        fail(f"{package} has no __main__.py")

    contents = modules(package)
    with open(os.path.join(package, "__main__.py"), "rb") as f:
        contents.insert(0, ("__main__.py", f.read()))

    buffer = io.BytesIO()
    buffer.write(f"#!{args.interpreter}\n".encode("utf-8"))
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, source in contents:
            add(archive, name, source)
            add(archive, name + "c", bytecode(source, name))

    # Written beside the target and renamed, so a failed build never leaves half an engine.
    output = os.path.abspath(args.output)
    os.makedirs(os.path.dirname(output), exist_ok=True)
    partial = output + ".partial"
    with open(partial, "wb") as f:
        f.write(buffer.getvalue())
    os.chmod(partial, 0o755)
    os.replace(partial, output)


if __name__ == "__main__":
    main()
