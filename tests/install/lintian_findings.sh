#!/usr/bin/env bash
# lintian --pedantic --display-info on the packages given (.dsc, .changes,
# .deb): prints what lintian finds beyond the overrides the package states,
# and fails when it finds anything.
#
#   tests/install/lintian_findings.sh PACKAGE...
#
# The lintian versions of Debian 12, 13 and unstable disagree on what a
# package should state (the newest Policy each knows, the debhelper level,
# fields that later releases call redundant), and no one source satisfies
# them all. debian/source/lintian-overrides states for each finding which
# release makes it and why the package stands; the findings below are let
# through here, each for the reason beside it.
set -euo pipefail
accepted=(
    # An override that one release needs and the others do not make: each
    # is stated, with its reason, in the package's overrides.
    '^I: kestrune( source)?: unused-override '
    # Unstable's lintian: Priority "optional" is dpkg's default now. Debian
    # 12's lintian asks for the field (recommended-field) and refuses an
    # override of a tag it does not know (alien-tag).
    '^P: kestrune source: redundant-priority-optional-field '
    # Unstable's lintian: its dpkg builds without root by default. The dpkg
    # of Debian 12 and 13 runs the binary targets through fakeroot without
    # Rules-Requires-Root: no; Debian 12's lintian refuses the override.
    '^P: kestrune source: redundant-rules-requires-root-no-field '
)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Root is warned against on standard error; the findings go to standard output.
lintian --pedantic --display-info "$@" >"$work/out" 2>"$work/err" || true
# The "N:" lines only sum up the findings and the overrides.
grep -v '^N: ' "$work/out" >"$work/findings" || true
for pattern in "${accepted[@]}"; do
    grep -Ev "$pattern" "$work/findings" >"$work/left" || true
    mv "$work/left" "$work/findings"
done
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
