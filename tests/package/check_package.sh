#!/bin/sh
# Packs the build tree into a .deb, checks the package's fields and files, unpacks it into a
# scratch root and starts the unpacked program there until its first frame. The engine resource
# is the one the build packed; a second package is made with a stand-in engine named at packing
# time, which must replace it.
# The packer is carried beside the resource, and Deno with its cache folder when the build has
# them.
# Usage: check_package.sh BUILD_DIR SCRATCH_DIR APP_ID ENGINE_DEB DENO DENO_DIR
#   ENGINE_DEB: the archive's package the engine was packed from, or "" for the installed one;
#   DENO, DENO_DIR: ON when the build carries them.
set -eu

build=$1
scratch=$2
app_id=$3
engine_deb=$4
deno=$5
deno_dir=$6

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# pack OUT_DIR ENGINE: one .deb in OUT_DIR, its path in $deb; ENGINE, if not empty, replaces the
# build tree's engine resource.
pack() {
    out=$1
    if ! PELORIN_ENGINE_RESOURCE=$2 cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1; then
        cat "$out.log" >&2
        fail "cpack did not build the package in $out"
    fi
    set -- "$out"/*.deb
    [ $# -eq 1 ] && [ -f "$1" ] || fail "expected exactly one .deb in $out, found: $*"
    deb=$1
}

# A packager's own engine, named at packing time, replaces the packed one. Not executable on
# purpose: the install step itself must make the resource 0755.
engine="$scratch/engine.sh"
cat > "$engine" <<'ENGINE'
#!/bin/sh
# Stand-in engine: answers the version query and nothing else.
if [ "${1:-}" = "--version" ]; then
    echo "2026.12.18"
fi
ENGINE
chmod 644 "$engine"
pack "$scratch/given" "$engine"
dpkg -x "$deb" "$scratch/given/root"
cmp -s "$engine" "$scratch/given/root/usr/share/pelorin/yt-dlp_macos" ||
    fail "the engine named at packing time is not the packaged resource"

bundled="$build/share/pelorin/yt-dlp_macos"
[ -x "$bundled" ] || fail "the build tree has no engine resource at $bundled"
pack "$scratch/out" ""

# Run-time dependencies, each a whole name of the Depends list.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The packed engine needs what its Debian package needs; "python3:any" is python3 itself.
if [ -n "$engine_deb" ]; then
    engine_depends=$(dpkg-deb -f "$engine_deb" Depends)
else
    engine_depends=$(dpkg-query -W -f='${Depends}' yt-dlp)
fi
engine_depends=$(echo "$engine_depends" | tr ',' '\n' | sed -e 's/(.*//' \
    -e 's/:any//' -e 's/ //g' | grep -v '|' || true)
[ -n "$engine_depends" ] || fail "dpkg-query names no dependency of yt-dlp"
for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 qt6-qpa-plugins libqt6svg6 \
        qt6-translations-l10n yt-dlp ffmpeg adwaita-icon-theme python3 $engine_depends; do
    echo ", $depends," | tr -d ' ' | grep -q -F -e ",$pkg," -e ",$pkg(" -e "|$pkg," -e ",$pkg|" ||
        fail "Depends does not name $pkg"
done
[ "$(dpkg-deb -f "$deb" Package)" = "pelorin" ] || fail "package name is not pelorin"

# Files and modes. dpkg-deb -c prints "mode owner size date time ./path".
dpkg-deb -c "$deb" >"$scratch/contents"
has() {
    grep -q -E "^$1 .* \./$2\$" "$scratch/contents" || {
        cat "$scratch/contents" >&2
        fail "package lacks $2 with mode $1"
    }
}
has '-rwxr-xr-x' 'usr/bin/pelorin'
has '-rwxr-xr-x' 'usr/share/pelorin/yt-dlp_macos'
has '-rwxr-xr-x' 'usr/share/pelorin/pack-engine.py'
if [ "$deno" = ON ]; then
    has '-rwxr-xr-x' 'usr/lib/pelorin/deno'
else
    grep -q -F './usr/lib/pelorin/deno' "$scratch/contents" && fail "the package carries a Deno"
fi
if [ "$deno_dir" = ON ]; then
    grep -q -E '^-rw-r--r-- .* \./usr/lib/pelorin/deno-dir/npm/.*/package\.json$' "$scratch/contents" ||
        fail "the package's Deno cache folder holds no npm library"
fi
has '-rw-r--r--' "usr/share/applications/$app_id.desktop"
has '-rw-r--r--' "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
has '-rw-r--r--' "usr/share/metainfo/$app_id.metainfo.xml"

root="$scratch/root"
dpkg -x "$deb" "$root"
cmp -s "$bundled" "$root/usr/share/pelorin/yt-dlp_macos" ||
    fail "the packaged engine resource is not the build tree's"
packed_version=$(head -n 1 "$build/engine/engine-version.txt")
[ "$("$root/usr/share/pelorin/yt-dlp_macos" --version)" = "$packed_version" ] ||
    fail "the packaged engine does not answer the version the build packed ($packed_version)"
if [ "$deno" = ON ]; then
    cmp -s "$build/lib/pelorin/deno" "$root/usr/lib/pelorin/deno" ||
        fail "the packaged Deno is not the build tree's"
fi
if [ "$deno_dir" = ON ]; then
    diff -r "$build/lib/pelorin/deno-dir" "$root/usr/lib/pelorin/deno-dir" >&2 ||
        fail "the packaged Deno cache folder is not the build tree's"
fi
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" ||
    fail "installed desktop entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "installed metainfo does not validate"

# Start the unpacked program with an environment of its own: scratch home, settings and data,
# offscreen platform, no desktop. Leak checking is off: an engine still answering its version
# query when the window quits is left running by design, its process handle with it.
status=0
env -i \
    PATH=/usr/bin:/bin \
    HOME="$scratch/home" \
    XDG_CONFIG_HOME="$scratch/config" \
    XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache" \
    XDG_RUNTIME_DIR="$scratch/runtime" \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    PELORIN_EXIT_AFTER_FIRST_FRAME=1 \
    timeout 60 "$root/usr/bin/pelorin" >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
cat "$scratch/stderr"
[ "$status" -ne 124 ] || fail "the program did not quit after its first frame (is installSelfCheck called from main?)"
[ "$status" -eq 0 ] || fail "the program exited with status $status"

# The managed copy is made from the packaged resource, so that is the engine in use.
managed="$scratch/data/Pelorin/Engine/yt-dlp_macos"
grep -q -F "pelorin: window shown; engine found: yes ($managed); bundled engine: yes;" \
    "$scratch/stderr" || fail "the window did not report the packaged engine at $managed"
cmp -s "$bundled" "$managed" || fail "the managed engine is not a copy of the packaged one"
grep -q -F "symbols shown: yes" "$scratch/stderr" || fail "the window's symbols are blank"
echo "package ok: $deb"
