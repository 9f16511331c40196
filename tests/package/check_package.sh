#!/bin/sh
# Packs the build tree into a .deb with a stand-in engine as the engine resource, checks the
# package's fields and files, unpacks it into a scratch root and starts the unpacked program
# there until its first frame.
# Usage: check_package.sh BUILD_DIR SCRATCH_DIR APP_ID
set -eu

build=$1
scratch=$2
app_id=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# Not executable on purpose: the install step itself must make the resource 0755.
engine="$scratch/engine.sh"
cat > "$engine" <<'ENGINE'
#!/bin/sh
# Stand-in engine: answers the version query and nothing else.
if [ "${1:-}" = "--version" ]; then
    echo "2026.12.18"
fi
ENGINE
chmod 644 "$engine"

if ! PELORIN_ENGINE_RESOURCE="$engine" cpack --config "$build/CPackConfig.cmake" \
        -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack did not build the package"
fi
set -- "$scratch"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected exactly one .deb in $scratch/out, found: $*"
deb=$1

# Run-time dependencies, each a whole name of the Depends list.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 qt6-qpa-plugins libqt6svg6 \
        yt-dlp ffmpeg adwaita-icon-theme; do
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
has '-rw-r--r--' "usr/share/applications/$app_id.desktop"
has '-rw-r--r--' "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
has '-rw-r--r--' "usr/share/metainfo/$app_id.metainfo.xml"

root="$scratch/root"
dpkg -x "$deb" "$root"
cmp -s "$engine" "$root/usr/share/pelorin/yt-dlp_macos" || fail "engine resource differs from the file given"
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
cmp -s "$engine" "$managed" || fail "the managed engine is not a copy of the packaged one"
grep -q -F "symbols shown: yes" "$scratch/stderr" || fail "the window's symbols are blank"
echo "package ok: $deb"
