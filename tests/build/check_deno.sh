#!/bin/sh
# The Deno of the build tree and its cache folder, as the engine uses them: Deno answers the
# pinned version, and the packed engine's solver lib script runs under `deno run --cached-only`
# with the options the engine's own source names, from a copy of the cache folder, with the
# network cut. Without a network namespace, every address Deno could use leads to a closed port.
# Usage: check_deno.sh BUILD_DIR DENO_VERSION ENGINE_RESOURCE SCRATCH_DIR
set -eu

build=$1
version=$2
engine=$3
scratch=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

deno="$build/lib/pelorin/deno"
[ -x "$deno" ] || fail "no Deno at $deno"
"$deno" --version | head -n 1 | grep -q "^deno $version " || fail "$deno is not Deno $version"

cache="$build/lib/pelorin/deno-dir"
if [ ! -d "$cache" ]; then
    echo "SKIP: the build carries no Deno cache folder (its engine has no solver lib script)"
    exit 0
fi

rm -rf "$scratch"
mkdir -p "$scratch"
# The lib script and the engine's Deno options, read from the packed engine itself.
python3 - "$engine" "$scratch" <<'PYTHON'
import ast, sys, zipfile
engine, scratch = sys.argv[1:]
archive = zipfile.ZipFile(engine)
base = "yt_dlp/extractor/youtube/jsc/_builtin/"
with open(f"{scratch}/lib.js", "wb") as f:
    f.write(archive.read(base + "vendor/yt.solver.deno.lib.js"))
options = None
for node in ast.walk(ast.parse(archive.read(base + "deno.py"))):
    if isinstance(node, ast.Assign) and getattr(node.targets[0], "id", "") == "_DENO_BASE_OPTIONS":
        options = ast.literal_eval(node.value)
if not options:
    sys.exit("the engine's deno.py names no _DENO_BASE_OPTIONS")
with open(f"{scratch}/options", "w") as f:
    f.write("\n".join(options) + "\n--cached-only\n")
PYTHON

cp -r "$cache" "$scratch/deno-dir"
before=$(cd "$cache" && find . -type f | sort | xargs md5sum)

set --
while IFS= read -r option; do
    set -- "$@" "$option"
done <"$scratch/options"

run_offline() {
    if unshare --map-root-user --net true 2>/dev/null; then
        unshare --map-root-user --net "$@"
    else
        HTTP_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 \
            NPM_CONFIG_REGISTRY=http://127.0.0.1:9/ "$@"
    fi
}

DENO_DIR="$scratch/deno-dir" run_offline "$deno" run "$@" - <"$scratch/lib.js" \
    >"$scratch/stdout" 2>"$scratch/stderr" || {
    cat "$scratch/stderr" >&2
    fail "the solver's lib script does not run from the cache folder"
}
[ ! -s "$scratch/stderr" ] || {
    cat "$scratch/stderr" >&2
    fail "the lib script wrote errors (the engine takes any as a failure)"
}

# The same run from an empty cache fails: the check can say no.
mkdir -p "$scratch/empty"
if DENO_DIR="$scratch/empty" run_offline "$deno" run "$@" - <"$scratch/lib.js" \
    >/dev/null 2>&1; then
    fail "the lib script ran without the libraries: the check proves nothing"
fi

after=$(cd "$cache" && find . -type f | sort | xargs md5sum)
[ "$before" = "$after" ] || fail "running from a copy changed the build's cache folder"
echo "deno ok"
