#!/bin/sh
# Runs the leak canary with the suites' sanitizer settings and passes only when LeakSanitizer
# reports its leak: a suppression that hid it would hide our own leaks too.
# Usage: check_leakcanary.sh CANARY
set -u
canary=$1
output=$("$canary" 2>&1)
status=$?
fail() {
    printf '%s\n' "$output" >&2
    echo "FAIL: $*" >&2
    exit 1
}
[ "$status" -ne 0 ] || fail "the canary's leak went unreported (exit status 0)"
printf '%s\n' "$output" | grep -q 'ERROR: LeakSanitizer: detected memory leaks' ||
    fail "LeakSanitizer reported nothing (status $status)"
printf '%s\n' "$output" | grep -A3 'Direct leak of 4242 byte(s) in 1 object(s)' |
    grep -q 'leakFromQueuedSlot' || fail "the report does not name the canary's leak"
echo "leak canary reported"
