#!/bin/sh
# Configures scratch build trees of the source tree with the engine options and checks the
# engine resource each one gets: a file named by PELORIN_ENGINE_RESOURCE replaces the packed
# engine, and PELORIN_BUNDLE_ENGINE=OFF leaves none, also where an earlier configuration of
# the same tree had one.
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
    cmake -S "$source" -B "$scratch/$tree" -G Ninja -DPELORIN_TESTS=OFF "$@" \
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
echo "engine options ok"
