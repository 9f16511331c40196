#!/bin/sh
# Configures scratch build trees of the source tree with the engine options and checks the
# engine resource each one gets: a file named by PELORIN_ENGINE_RESOURCE replaces the packed
# engine, and PELORIN_BUNDLE_ENGINE=OFF leaves none, also where an earlier configuration of
# the same tree had one. With the archive or npm out of reach, the configuration says so in one
# line, packs the installed engine and carries no Deno. Scratch trees fetch nothing that can
# be reached: the build tree itself shows the fetched engine and Deno.
# Usage: check_engine_options.sh SOURCE_DIR SCRATCH_DIR
set -eu

source=$1
scratch=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"

configure() {
    tree=$1
    shift
    cmake -S "$source" -B "$scratch/$tree" -G Ninja -DPELORIN_TESTS=OFF \
        -DPELORIN_ENGINE_SUITE= -DPELORIN_BUNDLE_DENO=OFF "$@" \
        >"$scratch/$tree.log" 2>&1 || {
        cat "$scratch/$tree.log" >&2
        fail "configuring $tree"
    }
}

# Not executable on purpose: the build tree's copy must be made 0755.
engine="$scratch/engine.sh"
printf '#!/bin/sh\necho 2026.12.18\n' >"$engine"
chmod 644 "$engine"

configure given -DPELORIN_ENGINE_RESOURCE="$engine"
resource="$scratch/given/share/pelorin/yt-dlp_macos"
cmp -s "$engine" "$resource" || fail "the given engine is not the build tree's resource"
[ -x "$resource" ] || fail "the given engine was not made executable"
[ "$("$resource" --version)" = "2026.12.18" ] || fail "the given engine does not answer"
grep -q 'pelorin_engine_resource' "$scratch/given/build.ninja" &&
    fail "the engine is still packed when a file is given"

configure none -DPELORIN_BUNDLE_ENGINE=OFF
[ -e "$scratch/none/share/pelorin/yt-dlp_macos" ] && fail "PELORIN_BUNDLE_ENGINE=OFF left a resource"
grep -q 'pelorin_engine_resource' "$scratch/none/build.ninja" &&
    fail "the engine is still packed with PELORIN_BUNDLE_ENGINE=OFF"

# The tree that had a given engine, configured again without it and without packing.
configure given -DPELORIN_ENGINE_RESOURCE= -DPELORIN_BUNDLE_ENGINE=OFF
[ -e "$resource" ] && fail "an earlier resource stayed after PELORIN_BUNDLE_ENGINE=OFF"

configure packed
grep -q 'pelorin_engine_resource' "$scratch/packed/build.ninja" ||
    fail "the engine is not packed by default"
[ -e "$scratch/packed/lib/pelorin/deno" ] && fail "PELORIN_BUNDLE_DENO=OFF left a Deno"
[ -x "$scratch/packed/share/pelorin/pack-engine.py" ] || fail "no packer beside the resource"
grep -q -F "the installed module" "$scratch/packed/engine/engine-version.txt" ||
    fail "engine-version.txt does not say the installed engine was packed"

# An archive and a registry that refuse every connection.
mkdir -p "$scratch/apt/sources.list.d"
printf 'deb http://127.0.0.1:9/debian bookworm main\n' >"$scratch/apt/sources.list"
export PELORIN_APT_SOURCES_ROOT="$scratch/apt" npm_config_registry=http://127.0.0.1:9/
configure unreachable -DPELORIN_ENGINE_SUITE=unstable -DPELORIN_BUNDLE_DENO=ON
unset PELORIN_APT_SOURCES_ROOT npm_config_registry
log="$scratch/unreachable.log"
[ "$(grep -c -F 'Engine: no yt-dlp of unstable' "$log")" -eq 1 ] ||
    fail "the unreachable archive is not said in one line: $(cat "$log")"
grep -F 'Engine: no yt-dlp of unstable' "$log" | grep -q -F 'packing the installed module' ||
    fail "the fallback to the installed engine is not said on the same line"
[ "$(grep -c -F 'Deno: none carried' "$log")" -eq 1 ] ||
    fail "the unreachable registry is not said in one line: $(cat "$log")"
grep -q 'pelorin_engine_resource' "$scratch/unreachable/build.ninja" ||
    fail "the installed engine is not packed when the archive is out of reach"
[ -e "$scratch/unreachable/lib/pelorin/deno" ] && fail "a Deno without npm"
echo "engine options ok"
