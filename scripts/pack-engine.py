#!/usr/bin/python3
"""Packs a yt_dlp Python package into the engine resource: a Python zip application that the
engine's own updater takes for its official zip release; or adds bytecode to such an application.

    pack-engine.py --source /usr/lib/python3/dist-packages/yt_dlp --output FILE
                   [--interpreter /usr/bin/python3]
    pack-engine.py --recompile FILE

The archive holds yt_dlp/ with every file of the package, each module's bytecode stored as
NAME.pyc beside NAME.py (the layout zipimport reads; it cannot use __pycache__ and cannot write
bytecode of its own, so without it every start would compile the whole engine), and __main__.py
at its root. The bytecode is compiled by this interpreter, which must be the one named on the
first line. The version record keeps every field of the package's but a distribution's variant
and update hint, so the updater neither refuses nor names a package manager, and `-v` reports
"(zip)". Entries carry one fixed date, so the same source gives the same bytes.

--recompile adds the bytecode to a zip application that has none (the engine's official zip, as
its updater leaves it), keeping its first line and every entry it has. Either way the result is
written beside the target and renamed over it only once it answers --version with the version
its record names, so a failure leaves the target as it was.
"""

import argparse
import ast
import importlib.util
import io
import marshal
import os
import subprocess
import sys
import zipfile

# 2000-01-01: any fixed date; the unchecked hash-based bytecode does not compare it.
FIXED_DATE = (2000, 1, 1, 0, 0, 0)

# The fields of a distribution's build that the release build has as None.
DISTRIBUTION_FIELDS = ("VARIANT", "UPDATE_HINT")

VERSION_RECORD = "yt_dlp/version.py"

# A first start of an engine without bytecode compiles all of it.
ANSWER_TIMEOUT_S = 120


def fail(message):
    print(f"pack-engine: {message}", file=sys.stderr)
    sys.exit(1)


def record_values(text):
    """The constant top-level assignments of a version record, by name."""
    values = {}
    for node in ast.parse(text).body:
        if (isinstance(node, ast.Assign) and len(node.targets) == 1
                and isinstance(node.targets[0], ast.Name)
                and isinstance(node.value, ast.Constant)):
            values[node.targets[0].id] = node.value.value
    return values


def version_record(text):
    """The release build's version.py: the package's, its variant and update hint None."""
    version = record_values(text).get("__version__")
    if not isinstance(version, str) or not version:
        fail("the engine's version.py names no __version__")
    lines = text.splitlines()
    kept = []
    found = set()
    # Whole statements are replaced, also one that spans lines.
    skip_until = 0
    spans = {}
    for node in ast.parse(text).body:
        if (isinstance(node, ast.Assign) and len(node.targets) == 1
                and isinstance(node.targets[0], ast.Name)
                and node.targets[0].id in DISTRIBUTION_FIELDS):
            spans[node.lineno] = (node.end_lineno, node.targets[0].id)
    for number, line in enumerate(lines, start=1):
        if number <= skip_until:
            continue
        if number in spans:
            skip_until, name = spans[number]
            kept.append(f"{name} = None")
            found.add(name)
        else:
            kept.append(line)
    for name in DISTRIBUTION_FIELDS:
        if name not in found:
            kept += ["", f"{name} = None"]
    return ("\n".join(kept) + "\n").encode("utf-8")


def bytecode(source, name):
    """Unchecked hash-based bytecode (PEP 552): valid whatever date the entry carries."""
    code = compile(source, name, "exec", dont_inherit=True)
    header = importlib.util.MAGIC_NUMBER + (1).to_bytes(4, "little")
    return header + importlib.util.source_hash(source) + marshal.dumps(code)


def package_files(package):
    """(name inside the archive, bytes) of every file of the package, sorted; no bytecode."""
    parent = os.path.dirname(package)
    found = []
    for folder, subfolders, files in os.walk(package):
        subfolders[:] = sorted(d for d in subfolders if d != "__pycache__")
        for file in sorted(files):
            if not file.endswith((".pyc", ".pyo")):
                path = os.path.join(folder, file)
                found.append((os.path.relpath(path, parent).replace(os.sep, "/"), path))
    found.sort()
    result = []
    for name, path in found:
        with open(path, "rb") as f:
            data = f.read()
        if name == VERSION_RECORD:
            data = version_record(data.decode("utf-8"))
        result.append((name, data))
    return result


def add(archive, name, data):
    info = zipfile.ZipInfo(name, FIXED_DATE)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    archive.writestr(info, data)


def answers_version(path, interpreter, expected):
    """None when the engine at `path` prints `expected` for --version, else what went wrong."""
    try:
        run = subprocess.run([interpreter, path, "--version"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=ANSWER_TIMEOUT_S)
    except (OSError, subprocess.TimeoutExpired) as error:
        return str(error)
    answer = run.stdout.decode("utf-8", "replace").strip()
    if run.returncode == 0 and answer == expected:
        return None
    errors = run.stderr.decode("utf-8", "replace").strip().splitlines()
    return errors[-1] if errors else f"it answered {answer!r}, not {expected!r}"


def replace_checked(output, data, interpreter, expected, mode):
    """Writes `data` beside `output` and renames it over `output` once it answers its version."""
    partial = output + ".partial"
    try:
        with open(partial, "wb") as f:
            f.write(data)
        os.chmod(partial, mode)
        problem = answers_version(partial, interpreter, expected)
        if problem:
            fail(f"the packed engine does not answer --version: {problem}")
        os.replace(partial, output)
    finally:
        if os.path.exists(partial):
            os.remove(partial)


def pack(args):
    package = os.path.abspath(args.source)
    for required in ("__init__.py", "version.py", "__main__.py"):
        if not os.path.isfile(os.path.join(package, required)):
            fail(f"{package} has no {required}")

    contents = package_files(package)
    with open(os.path.join(package, "__main__.py"), "rb") as f:
        contents.insert(0, ("__main__.py", f.read()))
    record = dict(contents)[VERSION_RECORD].decode("utf-8")

    buffer = io.BytesIO()
    buffer.write(f"#!{args.interpreter}\n".encode("utf-8"))
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in contents:
            add(archive, name, data)
            if name.endswith(".py"):
                add(archive, name + "c", bytecode(data, name))

    output = os.path.abspath(args.output)
    os.makedirs(os.path.dirname(output), exist_ok=True)
    replace_checked(output, buffer.getvalue(), args.interpreter,
                    record_values(record)["__version__"], 0o755)


def recompile(args):
    target = os.path.abspath(args.recompile)
    try:
        with open(target, "rb") as f:
            original = f.read()
        archive = zipfile.ZipFile(io.BytesIO(original))
        entries = archive.infolist()
        record = archive.read(VERSION_RECORD).decode("utf-8")
    except (OSError, zipfile.BadZipFile, KeyError, UnicodeDecodeError) as error:
        fail(f"{target} is not an engine zip application: {error}")
    version = record_values(record).get("__version__")
    if not isinstance(version, str) or not version:
        fail(f"{target} names no version")

    # Whatever precedes the first entry (the #! line) stays as it is.
    prefix = original[:min((info.header_offset for info in entries), default=0)]
    buffer = io.BytesIO()
    buffer.write(prefix)
    with zipfile.ZipFile(buffer, "w") as result:
        for info in entries:
            if info.filename.endswith(".pyc"):
                continue
            data = archive.read(info)
            result.writestr(info, data)
            if info.filename.endswith(".py"):
                try:
                    add(result, info.filename + "c", bytecode(data, info.filename))
                except (SyntaxError, ValueError) as error:
                    fail(f"{info.filename} does not compile: {error}")
    replace_checked(target, buffer.getvalue(), sys.executable, version,
                    os.stat(target).st_mode & 0o7777)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", help="the yt_dlp package folder to pack")
    parser.add_argument("--output", help="the engine resource to write")
    parser.add_argument("--interpreter", default="/usr/bin/python3",
                        help="the interpreter named on the first line")
    parser.add_argument("--recompile", metavar="FILE",
                        help="add bytecode to this engine zip application instead")
    args = parser.parse_args()
    if args.recompile:
        if args.source or args.output:
            parser.error("--recompile takes no --source or --output")
        recompile(args)
    elif args.source and args.output:
        pack(args)
    else:
        parser.error("give --source and --output, or --recompile FILE")


if __name__ == "__main__":
    main()
