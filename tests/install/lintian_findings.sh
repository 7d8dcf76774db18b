#!/usr/bin/env bash
# lintian --pedantic --display-info on the packages given (.dsc, .changes,
# .deb): prints what lintian finds beyond the overrides the package states,
# and fails when it finds anything.
#
#   tests/install/lintian_findings.sh PACKAGE...
#
# One finding is let through, for a reason that the override itself states:
# debian/source/lintian-overrides allows the Standards-Version that Debian
# 12's lintian does not know yet, and the lintian of later releases, which
# knows it, calls that override unused. No number can satisfy both: each
# lintian wants the newest Policy that it knows.
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Root is warned against on standard error; the findings go to standard output.
lintian --pedantic --display-info "$@" >"$work/out" 2>"$work/err" || true
grep -v '^I: kestrune source: unused-override newer-standards-version ' "$work/out" |
    grep -v '^N: ' >"$work/findings" || true
status=0
if [ -s "$work/findings" ]; then
    cat "$work/findings"
    status=1
fi
if grep -v '^running with root privileges is not recommended!$' "$work/err" >&2; then
    echo "lintian did not run cleanly" >&2
    status=1
fi
exit "$status"
