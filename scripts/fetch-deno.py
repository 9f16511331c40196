#!/usr/bin/python3
"""Fetches a pinned Deno from npm's @deno/linux-x64-glibc package, and fills a Deno cache folder
with the npm libraries that an engine's YouTube solver script imports.

    fetch-deno.py --work FOLDER --version VERSION --integrity sha512-... --deno FILE
                  [--engine YT_DLP_FOLDER --deno-dir FOLDER]

npm is asked through its own configuration (its registry), with a cache of its own under
FOLDER; the package's tarball must have the pinned integrity. The cache folder is made by
`deno cache` of the libraries named in the engine's yt.solver.deno.lib.js (Deno checks each
library's integrity against the registry's), and then checked as the engine checks it: the lib
script runs under `deno run --cached-only` with the engine's own options, on a copy of the
folder, with no network. Results already in place are kept when they match. Prints one line per
result; a failure is one line on standard error and exit status 1 (no Deno) or 2 (Deno, but no
cache folder).
"""

import argparse
import ast
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

PACKAGE = "@deno/linux-x64-glibc"
LIB_SCRIPT = "extractor/youtube/jsc/_builtin/vendor/yt.solver.deno.lib.js"
ENGINE_DENO_PROVIDER = "extractor/youtube/jsc/_builtin/deno.py"
RUN_TIMEOUT_S = 120


def fail(message, status=1):
    print(f"fetch-deno: {message}", file=sys.stderr)
    sys.exit(status)


def run(command, **options):
    try:
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=RUN_TIMEOUT_S, **options)
    except (OSError, subprocess.TimeoutExpired) as error:
        return subprocess.CompletedProcess(command, 1, "", str(error))


def last_line(text):
    lines = [l.strip() for l in re.sub(r"\x1b\[[0-9;]*m", "", text).splitlines() if l.strip()]
    return lines[-1] if lines else "no output"


def npm_reason(text):
    """npm's most telling error line: the longest, its log's whereabouts aside."""
    lines = [l.strip() for l in text.splitlines()
             if l.strip() and "complete log" not in l and not l.strip().endswith("-debug-0.log")]
    return max(lines, key=len) if lines else "no output"


def integrity(path):
    with open(path, "rb") as f:
        return "sha512-" + base64.b64encode(hashlib.sha512(f.read()).digest()).decode()


def answers(deno, version):
    answer = run([deno, "--version"])
    return answer.returncode == 0 and answer.stdout.startswith(f"deno {version} ")


def fetch_deno(args, registry):
    work = os.path.abspath(args.work)
    stamp = os.path.join(work, "deno.integrity")
    if os.path.isfile(stamp) and open(stamp).read().strip() == args.integrity \
            and answers(args.deno, args.version):
        return False
    downloads = os.path.join(work, "npm-pack")
    shutil.rmtree(downloads, ignore_errors=True)
    os.makedirs(downloads)
    packed = run(["npm", "pack", f"{PACKAGE}@{args.version}", "--pack-destination", downloads,
                  "--cache", os.path.join(work, "npm-cache"), "--registry", registry,
                  "--fetch-retries", "1", "--loglevel", "error"], cwd=downloads)
    tarballs = [f for f in os.listdir(downloads) if f.endswith(".tgz")]
    if packed.returncode != 0 or len(tarballs) != 1:
        fail(f"npm cannot give {PACKAGE}@{args.version}: {npm_reason(packed.stderr)}")
    tarball = os.path.join(downloads, tarballs[0])
    found = integrity(tarball)
    if found != args.integrity:
        fail(f"{tarballs[0]} has integrity {found}, not the pinned {args.integrity}")
    os.makedirs(os.path.dirname(os.path.abspath(args.deno)), exist_ok=True)
    partial = args.deno + ".partial"
    with tarfile.open(tarball) as archive:
        member = archive.extractfile("package/deno")
        if member is None:
            fail(f"{tarballs[0]} holds no package/deno")
        with open(partial, "wb") as f:
            shutil.copyfileobj(member, f)
    os.chmod(partial, 0o755)
    if not answers(partial, args.version):
        os.remove(partial)
        fail(f"the Deno of {tarballs[0]} does not answer its version")
    os.replace(partial, args.deno)
    # The stamp stands for the tarball from now on.
    for folder in (downloads, os.path.join(work, "npm-cache")):
        shutil.rmtree(folder, ignore_errors=True)
    with open(stamp, "w") as f:
        f.write(args.integrity + "\n")
    return True


def engine_deno_options(engine):
    """The options the engine runs its scripts under Deno with (its _DENO_BASE_OPTIONS)."""
    with open(os.path.join(engine, ENGINE_DENO_PROVIDER), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    for node in ast.walk(tree):
        if (isinstance(node, ast.Assign) and len(node.targets) == 1
                and isinstance(node.targets[0], ast.Name)
                and node.targets[0].id == "_DENO_BASE_OPTIONS"):
            return ast.literal_eval(node.value)
    return None


def offline():
    """A prefix that runs a command without network: a network namespace of its own."""
    if run(["unshare", "--map-root-user", "--net", "true"]).returncode == 0:
        return ["unshare", "--map-root-user", "--net"]
    return None


def cache_is_enough(deno, cache, lib, options):
    """None when the lib script runs from a copy of `cache` with the network cut, else why not."""
    prefix = offline()
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "deno-dir")
        shutil.copytree(cache, copy)
        environment = dict(os.environ, DENO_DIR=copy)
        if prefix is None:
            # No namespace to be had: every address Deno could use leads nowhere.
            prefix = []
            environment.update(HTTP_PROXY="http://127.0.0.1:9", HTTPS_PROXY="http://127.0.0.1:9",
                               NPM_CONFIG_REGISTRY="http://127.0.0.1:9/")
        with open(lib, encoding="utf-8") as f:
            code = f.read()
        result = run(prefix + [deno, "run", *options, "--cached-only", "-"], input=code,
                     env=environment)
    if result.returncode == 0 and not result.stderr.strip():
        return None
    return last_line(result.stderr)


def fill_cache(args, registry):
    lib = os.path.join(args.engine, LIB_SCRIPT)
    if not os.path.isfile(lib):
        fail(f"the engine has no {LIB_SCRIPT}: no Deno cache folder", 2)
    with open(lib, encoding="utf-8") as f:
        libraries = sorted(set(re.findall(r"""['"](npm:[^'"\s]+)['"]""", f.read())))
    if not libraries:
        fail(f"{LIB_SCRIPT} imports no npm library: no Deno cache folder", 2)
    try:
        options = engine_deno_options(args.engine)
    except (OSError, SyntaxError, ValueError) as error:
        options = None
        print(f"fetch-deno: {error}", file=sys.stderr)
    if not options:
        fail(f"the engine's {ENGINE_DENO_PROVIDER} names no Deno options", 2)

    work = os.path.abspath(args.work)
    stamp = os.path.join(work, "deno-dir.libraries")
    wanted = " ".join(libraries)
    if os.path.isdir(args.deno_dir) and os.path.isfile(stamp) \
            and open(stamp).read().strip() == wanted:
        return libraries, False

    partial = os.path.abspath(args.deno_dir) + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    os.makedirs(partial)
    imports = os.path.join(work, "solver-libraries.js")
    with open(imports, "w", encoding="utf-8") as f:
        f.writelines(f"import '{library}';\n" for library in libraries)
    environment = dict(os.environ, DENO_DIR=partial, NPM_CONFIG_REGISTRY=registry)
    cached = run([args.deno, "cache", "--node-modules-dir=none", "--no-config", "--no-lock",
                  imports], env=environment)
    if cached.returncode != 0:
        shutil.rmtree(partial, ignore_errors=True)
        fail(f"deno cannot cache {wanted}: {last_line(cached.stderr)}", 2)
    # Only the libraries ship; Deno makes its analysis databases again where it runs.
    for entry in os.listdir(partial):
        if entry != "npm":
            path = os.path.join(partial, entry)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    problem = cache_is_enough(args.deno, partial, lib, options)
    if problem:
        shutil.rmtree(partial, ignore_errors=True)
        fail(f"the solver's lib script does not run from the cache: {problem}", 2)
    shutil.rmtree(args.deno_dir, ignore_errors=True)
    os.replace(partial, args.deno_dir)
    with open(stamp, "w") as f:
        f.write(wanted + "\n")
    return libraries, True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True, help="folder for npm's cache and the stamps")
    parser.add_argument("--version", required=True, help="the Deno version")
    parser.add_argument("--integrity", required=True, help="the npm tarball's pinned integrity")
    parser.add_argument("--deno", required=True, help="where Deno is placed")
    parser.add_argument("--engine", help="the yt_dlp folder whose solver libraries are cached")
    parser.add_argument("--deno-dir", help="the Deno cache folder to fill")
    args = parser.parse_args()
    if bool(args.engine) != bool(args.deno_dir):
        parser.error("--engine and --deno-dir go together")

    os.makedirs(args.work, exist_ok=True)
    registry = ""
    if shutil.which("npm"):
        registry = run(["npm", "config", "get", "registry"]).stdout.strip()
    if not registry:
        fail("npm is not installed or names no registry")
    fetched = fetch_deno(args, registry)
    print(f"Deno {args.version} ({'fetched' if fetched else 'kept'})")
    if args.engine:
        libraries, filled = fill_cache(args, registry)
        print(f"Deno cache of {' '.join(libraries)} ({'made' if filled else 'kept'})")


if __name__ == "__main__":
    main()
