#!/usr/bin/python3
"""Fetches Debian's yt-dlp package of one suite from the archive this machine's apt already uses,
and unpacks its yt_dlp module.

    fetch-engine.py --work FOLDER [--suite unstable] [--version VERSION]

The archive's address and keyring are read from the machine's apt sources; apt gets a sources
list, list folder and cache of its own under FOLDER, so the system's apt state stays as it is,
and it checks the archive's signatures as it always does. On success it prints the path of the
unpacked yt_dlp folder, the package's version and the .deb, tab-separated, on one line; on failure it
prints one line saying why on standard error and exits with 1.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

# The machine's apt sources; PELORIN_APT_SOURCES_ROOT names another folder of the same shape
# (the build suite's archive out of reach).
SOURCES_ROOT = os.environ.get("PELORIN_APT_SOURCES_ROOT", "/etc/apt")
APT_SOURCES = os.path.join(SOURCES_ROOT, "sources.list")
APT_SOURCE_PARTS = os.path.join(SOURCES_ROOT, "sources.list.d")
MODULE = "usr/lib/python3/dist-packages/yt_dlp"


def fail(message):
    print(f"fetch-engine: {message}", file=sys.stderr)
    sys.exit(1)


def deb822_entries(text):
    """The stanzas of a .sources file as dicts of lower-case field names."""
    entries, current, last = [], {}, None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if current:
                entries.append(current)
            current, last = {}, None
        elif line[0] in " \t" and last:
            current[last] += " " + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            last = key.strip().lower()
            current[last] = value.strip()
    return [{
        "types": e.get("types", "").split(),
        "uris": e.get("uris", "").split(),
        "suites": e.get("suites", "").split(),
        "components": e.get("components", "").split(),
        "signed-by": e.get("signed-by", ""),
        "enabled": e.get("enabled", "yes").lower() != "no",
    } for e in entries]


def one_line_entries(text):
    """The lines of a sources.list as the same dicts: deb [options] URI SUITE COMPONENT..."""
    entries = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        match = re.match(r"^(deb|deb-src)\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
        if not match:
            continue
        options = dict(o.split("=", 1) for o in (match.group(2) or "").split() if "=" in o)
        entries.append({
            "types": [match.group(1)],
            "uris": [match.group(3)],
            "suites": [match.group(4)],
            "components": match.group(5).split(),
            "signed-by": options.get("signed-by", ""),
            "enabled": True,
        })
    return entries


def machine_sources():
    entries = []
    files = [APT_SOURCES] + sorted(glob.glob(os.path.join(APT_SOURCE_PARTS, "*.list")))
    for path in files:
        if os.path.isfile(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                entries += one_line_entries(f.read())
    for path in sorted(glob.glob(os.path.join(APT_SOURCE_PARTS, "*.sources"))):
        with open(path, encoding="utf-8", errors="replace") as f:
            entries += deb822_entries(f.read())
    return entries


def debian_archive(entries):
    """(URI, keyring) of the archive that carries the machine's release: the first binary source
    with a main component and a plain release suite (not -security, -updates or -backports)."""
    for entry in entries:
        if not entry["enabled"] or "deb" not in entry["types"] or "main" not in entry["components"]:
            continue
        if any("-" not in suite and "/" not in suite for suite in entry["suites"]):
            if entry["uris"]:
                return entry["uris"][0].rstrip("/"), entry["signed-by"]
    return None, None


def apt(work, arguments, cwd=None):
    state = os.path.join(work, "apt")
    options = [
        f"Dir::Etc::SourceList={state}/sources.list",
        f"Dir::Etc::SourceParts={state}/sources.list.d",
        f"Dir::Etc::Preferences={state}/preferences",
        f"Dir::Etc::PreferencesParts={state}/preferences.d",
        f"Dir::State::Lists={state}/lists",
        f"Dir::Cache={state}/cache",
        "Acquire::Languages=none",
        # An archive out of reach is said at once, not after minutes of retries.
        "Acquire::Retries=0",
        "Acquire::http::Timeout=20",
        "Acquire::https::Timeout=20",
    ]
    if os.geteuid() == 0:
        # Its own folders need no drop to the _apt user.
        options.append("APT::Sandbox::User=root")
    command = ["apt-get", "-q"] + [x for o in options for x in ("-o", o)] + arguments
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)


def reason(output):
    """The line of apt's output that says what went wrong."""
    lines = [l.strip() for l in output.splitlines() if l.strip() and "unsandboxed" not in l]
    for kind in (("W: Failed", "W: GPG", "W: The repository"), ("E:",), ("Err:",)):
        found = [l for l in lines if l.startswith(kind)]
        if found:
            return found[0]
    return lines[-1] if lines else "no output"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True, help="folder of its own apt state and download")
    parser.add_argument("--suite", default="unstable", help="the archive's suite")
    parser.add_argument("--version", default="", help="this package version instead of the newest")
    args = parser.parse_args()

    if not shutil.which("apt-get") or not shutil.which("dpkg-deb"):
        fail("apt-get and dpkg-deb are needed")
    uri, keyring = debian_archive(machine_sources())
    if not uri:
        fail("the machine's apt sources name no Debian archive")

    work = os.path.abspath(args.work)
    state = os.path.join(work, "apt")
    for folder in ("sources.list.d", "preferences.d", "lists/partial", "cache/archives/partial"):
        os.makedirs(os.path.join(state, folder), exist_ok=True)
    for name in ("sources.list", "preferences"):
        open(os.path.join(state, name), "w").close()
    source = ["Types: deb", f"URIs: {uri}", f"Suites: {args.suite}", "Components: main",
              "Targets: Packages"]
    if keyring:
        source.append(f"Signed-By: {keyring}")
    with open(os.path.join(state, "sources.list.d", "engine.sources"), "w") as f:
        f.write("\n".join(source) + "\n")

    update = apt(work, ["update"])
    if update.returncode != 0 or re.search(r"^(E:|W:.*(Failed|not signed|NO_PUBKEY))",
                                            update.stdout, re.M):
        fail(f"{uri} {args.suite} cannot be read: {reason(update.stdout)}")

    download = os.path.join(work, "download")
    shutil.rmtree(download, ignore_errors=True)
    os.makedirs(download)
    package = "yt-dlp" + (f"={args.version}" if args.version else "")
    fetched = apt(work, ["download", package], cwd=download)
    debs = glob.glob(os.path.join(download, "yt-dlp_*.deb"))
    if fetched.returncode != 0 or len(debs) != 1:
        fail(f"no {package} in {args.suite}: {reason(fetched.stdout)}")

    version = subprocess.run(["dpkg-deb", "-f", debs[0], "Version"], stdout=subprocess.PIPE,
                             text=True).stdout.strip()
    unpacked = os.path.join(work, "unpacked")
    shutil.rmtree(unpacked, ignore_errors=True)
    if subprocess.run(["dpkg-deb", "-x", debs[0], unpacked]).returncode != 0:
        fail(f"{os.path.basename(debs[0])} cannot be unpacked")
    module = os.path.join(unpacked, MODULE)
    if not os.path.isfile(os.path.join(module, "version.py")):
        fail(f"{os.path.basename(debs[0])} holds no yt_dlp module")
    print(f"{module}\t{version}\t{debs[0]}")


if __name__ == "__main__":
    main()
