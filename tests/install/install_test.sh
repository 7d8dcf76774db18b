#!/usr/bin/env bash
# What an installer gets, tried from the outside as a new user would:
#   1. an install into a fresh prefix, whose directories and settings file
#      come out with modes that kestrune trusts;
#   2. kestrune-passwd setting the installed access word in place, and a
#      drive added by hand;
#   3. a reinstall, which keeps those settings;
#   4. the installed kestrune through a session in a pseudo-terminal (tmux):
#      the old word refused, the new one taken, a sentence scrambled and saved
#      on the drive, the exit notice and status 0;
#   4b. the README's session with the build tree's own program and
#      settings: the default word, a printed copy on the build tree's
#      printer 1, a message saved and read back;
#   5. the source and binary Debian packages built with dpkg-buildpackage
#      (debian/), the binary package's contents listed and their modes
#      checked;
#   5b. the packaged program in /usr/bin reading /etc/kestrune.conf while
#      /usr/etc holds one too (in a mount namespace of its own, as root);
#   6. the package as a distribution would take it: lintian --pedantic on
#      the source and binary packages finds nothing but the overrides they
#      ship, hardening-check passes on both programs, a second build from a
#      copy of the source elsewhere, at a later time, gives the same bytes,
#      and a build with SOURCE_DATE_EPOCH set carries that time;
#   7. dpkg installing the package into a scratch root, the access word set
#      with kestrune-passwd --update, and the rebuilt package installed over
#      it without a conffile question (as root).
#
#   tests/install/install_test.sh BUILD_DIR
#
# BUILD_DIR is a finished build; the package is built from a copy of the
# source in BUILD_DIR/package/kestrune, and its files (.deb, .dsc, .changes,
# the build's log) are left in BUILD_DIR/package. As a user other than root
# the parts that need root (5b, 7) are skipped, each saying why; the rest
# runs.
# JOBS sets the number of parallel compile jobs (default: all processors).
#
# Everything runs under umask 002, the laxest umask in common use (systems
# that give each user a group of their own): kestrune refuses a settings file
# or a directory holding it that group or others may write, so what is
# installed must get its modes from the install, not from the umask.
set -euo pipefail
umask 002

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
jobs="${JOBS:-$(nproc)}"
work="$(mktemp -d)"
prefix="$work/prefix"
tmux_socket="$work/tmux.socket"
export LANG=C.UTF-8
# dpkg-deb shows times in local time; they are compared with UTC ones.
export TZ=UTC
unset TMUX

cleanup() {
    tmux -S "$tmux_socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "install test: FAILED: $*" >&2
    exit 1
}
step() { echo "install test: $*"; }

# ---- 1. Install ------------------------------------------------------------------

step "install into a fresh prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
expected_files="bin/kestrune
bin/kestrune-passwd
etc/kestrune.conf
share/doc/kestrune/changelog.gz
share/doc/kestrune/copyright
share/doc/kestrune/examples/kestrune.conf
share/man/man1/kestrune-passwd.1
share/man/man1/kestrune.1"
files="$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)"
[ "$files" = "$expected_files" ] || fail "installed files differ:"$'\n'"$files"
shipped="$build/shipped/kestrune.conf"
cmp -s "$prefix/etc/kestrune.conf" "$shipped" ||
    fail "etc/kestrune.conf is not the build's shipped settings file"
grep -q '^printer1' "$prefix/etc/kestrune.conf" &&
    fail "the installed settings name the build tree's printer"
writable="$(find "$prefix" -perm /022 -printf '%m %P\n')"
[ -z "$writable" ] || fail "installed under umask 002, writable by group or others:"$'\n'"$writable"
[ "$(stat -c %a "$prefix/etc" "$prefix/etc/kestrune.conf")" = $'755\n644' ] ||
    fail "etc is not 755 or etc/kestrune.conf is not 644"
for program in kestrune kestrune-passwd; do
    "$prefix/bin/$program" --version | sed -n 1,2p >"$work/version"
    [ "$(cat "$work/version")" = "$program 7.4"$'\n'"Copyright (c) 2026 the kestrune authors" ] ||
        fail "$program --version shows no copyright: $(cat "$work/version")"
done
"$prefix/bin/kestrune" --help | grep -qx "Settings: $prefix/etc/kestrune.conf" ||
    fail "the installed kestrune does not read $prefix/etc/kestrune.conf"

# ---- 2. The installer's own settings --------------------------------------------

step "set the access word with kestrune-passwd --update, add a drive"
drive="$work/drive"
mkdir -p "$drive"
conf="$prefix/etc/kestrune.conf"
chmod 600 "$conf"
echo FALCONS | "$prefix/bin/kestrune-passwd" --batch --update "$conf" >"$work/passwd.out" ||
    fail "kestrune-passwd --update"
[ "$(cat "$work/passwd.out")" = "access_word_hash set in $conf" ] || fail "kestrune-passwd said: $(cat "$work/passwd.out")"
cmp -s "$conf" "$shipped" && fail "kestrune-passwd left the file as it was"
[ "$(grep -c '^access_word_hash = ' "$conf")" = 1 ] || fail "not one access_word_hash line"
echo "drive_C = $drive" >>"$conf"
cp -p "$conf" "$work/edited.conf"

# ---- 3. Reinstall ------------------------------------------------------------------

step "reinstall over the edited settings"
cmake --install "$build" --prefix "$prefix" >"$work/reinstall.log"
grep -q "Keeping: $conf" "$work/reinstall.log" || fail "the reinstall did not say it kept $conf"
cmp -s "$conf" "$work/edited.conf" || fail "the reinstall changed $conf"
[ "$(stat -c %a "$conf")" = 600 ] || fail "the reinstall changed the mode of $conf"
cmp -s "$prefix/share/doc/kestrune/examples/kestrune.conf" "$shipped" ||
    fail "the shipped settings are not installed as the example"

# ---- 4. A session with the installed program -------------------------------------

step "a session with the installed kestrune in tmux"
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere"
printf 'set -g status off\n' >"$work/tmux.conf"
tmux -u -S "$tmux_socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s kestrune \
    "cd '$elsewhere' && '$prefix/bin/kestrune'; echo \$? > '$work/status'; read finished"

session=kestrune
row() { tmux -S "$tmux_socket" capture-pane -p -t "$session" | sed -n "${1}p" | sed 's/ *$//'; }
keys() { tmux -S "$tmux_socket" send-keys -t "$session" "$@"; }
# Waits (6 seconds at most: one whole pause and more) until row $1 reads $2.
wait_for_row() {
    local deadline=$((SECONDS + 6))
    until [ "$(row "$1")" = "$2" ]; do
        [ $SECONDS -lt $deadline ] || fail "row $1 is not \"$2\":"$'\n'"$(tmux -S "$tmux_socket" capture-pane -p -t "$session")"
        sleep 0.05
    done
}
# Gives the program a moment to start the pause after an accepted entry, so
# that the next key ends it (a key sent too early only waits for the pause).
let_pause_begin() { sleep 0.1; }

wait_for_row 9 "                      THE KESTRUNE-VERSION 7.4"
# The build's default word is refused: the installer's word survived the
# reinstall. Each first letter ends the pause before it.
keys -l K
wait_for_row 12 "                                       ☺"
keys -l ESTREL
wait_for_row 1 "WRONG PASSWORD"
keys -l F
wait_for_row 1 "ENTER PASSWORD"
keys -l ALCONS
let_pause_begin
keys -l 1
keys Enter
wait_for_row 3 "WANT A PRINTOUT Y/N ?"
keys -l N
keys Enter
wait_for_row 4 "ENTER SENTANCE (IN UPPERCASE)"
keys -l "MEET AT NOON"
keys Enter
wait_for_row 5 "Save to Disk Y/N?"
keys -l Y
keys Enter
wait_for_row 7 "Enter Filename?"
keys -l noon.msg
keys Enter
wait_for_row 5 ""
[ -f "$drive/NOON.MSG" ] || fail "NOON.MSG is not on drive C: ($drive)"
[ -z "$(ls "$elsewhere")" ] || fail "files written outside drive C:"
keys -l 3
keys Enter
wait_for_row 2 "? 3"
deadline=$((SECONDS + 6))
until [ -s "$work/status" ]; do
    [ $SECONDS -lt $deadline ] || fail "kestrune did not end after the exit notice"
    sleep 0.05
done
[ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
[ "$(row 5)" = "$(printf '>%.0s' $(seq 76))" ] || fail "no exit notice below the menu"

# ---- 4b. The README's session in the build tree ----------------------------------

step "the README's session with the build tree's kestrune, printout included"
readme_c="$work/readme-session"
mkdir -p "$readme_c"
printout="$build/printout.txt"
printed_before=$(stat -c %s "$printout" 2>/dev/null || echo 0)
session=readme
tmux -S "$tmux_socket" new-session -d -x 80 -y 25 -s "$session" \
    "cd '$readme_c' && '$build/bin/kestrune'; echo \$? > '$work/readme-status'; read finished"
wait_for_row 9 "                      THE KESTRUNE-VERSION 7.4"
keys -l KESTREL
wait_for_row 1 "ENTER PASSWORD"
let_pause_begin
keys -l 1
keys Enter
wait_for_row 3 "WANT A PRINTOUT Y/N ?"
keys -l Y
keys Enter
wait_for_row 4 "ENTER SENTANCE (IN UPPERCASE)"
keys -l "MEET AT NOON"
keys Enter
wait_for_row 1 'ODR"RURF$FUO'
wait_for_row 5 "Save to Disk Y/N?"
keys -l Y
keys Enter
wait_for_row 7 "Enter Filename?"
keys -l noon.msg
keys Enter
wait_for_row 1 "SCRAMBLE (1) or UNSCRAMBLE (2) or Exit (3)"
keys -l 2
keys Enter
wait_for_row 3 " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N?"
keys -l Y
keys Enter
wait_for_row 4 "ENTER NAME OF FILE?"
keys -l noon.msg
keys Enter
wait_for_row 7 " MEET AT NOON"
wait_for_row 1 "SCRAMBLE (1) or UNSCRAMBLE (2) or Exit (3)"
keys -l 3
keys Enter
deadline=$((SECONDS + 6))
until [ -s "$work/readme-status" ]; do
    [ $SECONDS -lt $deadline ] || fail "kestrune did not end after the exit notice"
    sleep 0.05
done
[ "$(cat "$work/readme-status")" = 0 ] || fail "exit status $(cat "$work/readme-status")"
[ "$(cat "$readme_c/NOON.MSG")" = 'ODR"RURF$FUO'$'\r' ] || fail "NOON.MSG: $(od -c "$readme_c/NOON.MSG")"
tail -c +$((printed_before + 1)) "$printout" >"$work/printed"
[ "$(cat "$work/printed")" = 'ODR"RURF$FUO'$'\r\n\r\n\r\n\r' ] ||
    fail "the build tree's printer 1 printed: $(od -c "$work/printed")"

# ---- 5. The Debian package ---------------------------------------------------------

# Builds the source and binary packages as the README says, with
# dpkg-buildpackage from a copy of the source tree $1 in the directory $2
# (dpkg-buildpackage writes its results beside the tree it builds). The test
# suite has run already, so the package build leaves it out (nocheck).
# SOURCE_DATE_EPOCH, when set, is the builder's.
build_package() {
    rm -rf "$2" && mkdir -p "$2/kestrune"
    (cd "$1" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -C "$2/kestrune" -xf -
    (cd "$2/kestrune" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc) \
        >"$2/build.log" 2>&1 || { cat "$2/build.log" >&2; fail "the package build in $2"; }
}

step "build the Debian package"
package_build="$build/package"
build_package "$root" "$package_build"
deb="$(ls "$package_build"/kestrune_7.4_*.deb)"
changes="$(ls "$package_build"/kestrune_7.4_*.changes)"
step "$(basename "$deb"):"
dpkg-deb -c "$deb" | tee "$work/contents" | sed 's/^/    /'
dpkg-deb -I "$deb" | sed 's/^/    /'
for path in ./usr/bin/kestrune ./usr/bin/kestrune-passwd ./etc/kestrune.conf \
    ./usr/share/man/man1/kestrune.1.gz ./usr/share/man/man1/kestrune-passwd.1.gz \
    ./usr/share/doc/kestrune/examples/kestrune.conf ./usr/share/doc/kestrune/copyright \
    ./usr/share/doc/kestrune/changelog.gz ./usr/share/lintian/overrides/kestrune; do
    awk '{print $NF}' "$work/contents" | grep -qx "$path" || fail "the package lacks $path"
done
writable="$(awk 'substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"' "$work/contents")"
[ -z "$writable" ] || fail "built under umask 002, the package holds entries writable by group or others:"$'\n'"$writable"
[ "$(awk '$NF == "./etc/kestrune.conf" {print $1}' "$work/contents")" = -rw-r--r-- ] ||
    fail "/etc/kestrune.conf is not 644 in the package"
[ "$(dpkg-deb -f "$deb" Package)" = kestrune ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 7.4 ] || fail "package version"
dpkg-deb -f "$deb" Depends | grep -q 'libcrypt1' || fail "no dependency on libcrypt1"
[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/kestrune.conf ] ||
    fail "/etc/kestrune.conf is not the package's one conffile"
dpkg-deb -x "$deb" "$work/unpacked"
"$work/unpacked/usr/bin/kestrune" --help | grep -qx "Settings: /etc/kestrune.conf" ||
    fail "the packaged kestrune does not read /etc/kestrune.conf"
gzip -t "$work/unpacked/usr/share/man/man1/"*.gz || fail "a manual page is not valid gzip"
grep -q '^access_word_hash = ' "$work/unpacked/etc/kestrune.conf" || fail "no access word in the package's settings"
cmp -s "$work/unpacked/etc/kestrune.conf" "$shipped" ||
    fail "the package's /etc/kestrune.conf is not the shipped settings file"
zcat "$work/unpacked/usr/share/doc/kestrune/changelog.gz" | head -1 | grep -q '^kestrune (7\.4) ' ||
    fail "the changelog's latest entry is not version 7.4"
grep -qx 'License: Expat' "$work/unpacked/usr/share/doc/kestrune/copyright" ||
    fail "the copyright file gives no licence"
# The licence's terms stand in the copyright file as its last paragraph,
# each line indented by one space, a blank line as " .".
sed -n '/^Permission is hereby granted/,$p' "$root/LICENSE" | sed 's/^$/./; s/^/ /' >"$work/terms"
tac "$work/unpacked/usr/share/doc/kestrune/copyright" | sed '/^License: Expat$/q' | tac |
    tail -n +2 >"$work/packaged-terms"
cmp -s "$work/terms" "$work/packaged-terms" ||
    fail "the copyright file does not hold the terms of LICENSE:"$'\n'"$(diff "$work/terms" "$work/packaged-terms")"

step "the packaged kestrune in /usr/bin reads /etc/kestrune.conf, whatever /usr/etc holds"
# In a mount namespace of its own, /usr and /etc are overlaid with the
# packaged program in /usr/bin and a settings file in /usr/etc and in /etc,
# each with a setting of its own name: the one the program reports is the
# one it read. Nothing outside the namespace sees the overlays.
if unshare --mount --propagation private true 2>/dev/null; then
    overlay="$work/overlay"
    mkdir -p "$overlay/usr/bin" "$overlay/usr/etc" "$overlay/etc" "$overlay/usr-work" \
        "$overlay/etc-work"
    cp "$work/unpacked/usr/bin/kestrune" "$overlay/usr/bin/"
    echo "read_from_usr_etc = 1" >"$overlay/usr/etc/kestrune.conf"
    echo "read_from_etc = 1" >"$overlay/etc/kestrune.conf"
    chmod 755 "$overlay/usr" "$overlay/usr/bin" "$overlay/usr/etc" "$overlay/etc"
    chmod 644 "$overlay/usr/etc/kestrune.conf" "$overlay/etc/kestrune.conf"
    unshare --mount --propagation private sh -c '
        mount -t overlay overlay -o "lowerdir=/usr,upperdir=$1/usr,workdir=$1/usr-work" /usr &&
        mount -t overlay overlay -o "lowerdir=/etc,upperdir=$1/etc,workdir=$1/etc-work" /etc &&
        { /usr/bin/kestrune </dev/null >/dev/null 2>"$1/run.err"; echo $? >"$1/run.status"; }' \
        sh "$overlay" || fail "the overlays of /usr and /etc could not be made"
    [ "$(cat "$overlay/run.status")" = 78 ] &&
        [ "$(cat "$overlay/run.err")" = 'kestrune: /etc/kestrune.conf:1: unknown setting "read_from_etc"' ] ||
        fail "the packaged kestrune in /usr/bin said (status $(cat "$overlay/run.status")): $(cat "$overlay/run.err")"
else
    step "    not tried: no mount namespace can be made here (unshare --mount needs root)"
fi

# ---- 6. As a distribution would take it ------------------------------------------

step "lintian --pedantic"
# The .changes: the source package (.dsc) and the binary one (.deb).
"$root/tests/install/lintian_findings.sh" "$changes" >"$work/lintian.out" ||
    fail "lintian found, beyond the package's stated overrides:"$'\n'"$(cat "$work/lintian.out")"

step "hardening-check"
# What hardening-check looks for depends on its version and the machine:
# - Control-flow protection: every object of the programs is built with
#   -fcf-protection, but a program gets the IBT/SHSTK mark that
#   hardening-check looks for only when the C start files it is linked with
#   carry it too, which Debian 12's (Scrt1.o) do not: there no program,
#   Debian's own included, has it. It is checked where the start files have it.
# - Branch protection (BTI and PAC) is a property of AArch64 programs only;
#   versions that know --nobranchprotection look for it on every machine, so
#   elsewhere it is left out. Older versions know neither the check nor the
#   option.
# (Each output is read whole before it is searched: grep -q would stop
# reading at the first match, and the writer's SIGPIPE fail the pipeline.)
hardening_options=()
start_notes="$(readelf -n "$(${CXX:-g++} -print-file-name=Scrt1.o)" 2>/dev/null || true)"
[[ "$start_notes" =~ feature:.*IBT ]] || hardening_options+=(--nocfprotection)
hardening_help="$(hardening-check --help 2>&1 || true)"
if [ "$(dpkg-architecture -qDEB_HOST_ARCH_CPU)" != arm64 ] &&
    [[ "$hardening_help" == *--nobranchprotection* ]]; then
    hardening_options+=(--nobranchprotection)
fi
hardening-check "${hardening_options[@]}" "$work/unpacked/usr/bin/kestrune" \
    "$work/unpacked/usr/bin/kestrune-passwd" >"$work/hardening.out" ||
    fail "hardening-check ${hardening_options[*]}:"$'\n'"$(cat "$work/hardening.out")"

step "the same bytes from a second build elsewhere"
# The source copied to another directory (not a build directory), built
# there later: the time written into the package is the changelog's.
rebuilt_build="$work/elsewhere-build"
build_package "$root" "$rebuilt_build"
cp "$(ls "$rebuilt_build"/kestrune_7.4_*.deb)" "$work/rebuilt.deb"
rebuilt="$work/rebuilt.deb"
if ! cmp "$deb" "$rebuilt"; then
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$rebuilt") >&2 || true
    dpkg-deb -x "$rebuilt" "$work/rebuilt-unpacked"
    diff -r "$work/unpacked" "$work/rebuilt-unpacked" >&2 || true
    fail "two builds of the same source gave different packages"
fi
changelog_time="$(date -u -d "$(zcat "$work/unpacked/usr/share/doc/kestrune/changelog.gz" |
    sed -n 's/^ -- .*>  //p' | head -1)" '+%Y-%m-%d %H:%M')"
[ -z "$(dpkg-deb -c "$deb" | awk -v t="$changelog_time" '$4 " " $5 != t')" ] ||
    fail "not every file in the package has the time of the changelog ($changelog_time)"
# A SOURCE_DATE_EPOCH given by the builder stands instead.
SOURCE_DATE_EPOCH=1000000000 build_package "$root" "$rebuilt_build"
[ -z "$(dpkg-deb -c "$rebuilt_build"/kestrune_7.4_*.deb | awk '$4 " " $5 != "2001-09-09 01:46"')" ] ||
    fail "SOURCE_DATE_EPOCH=1000000000 is not the time of every file in the package"

# ---- 7. dpkg -----------------------------------------------------------------------

step "dpkg: install, set the access word, install the rebuilt package over it"
# dpkg installs only as root, also into a root of its own.
if [ "$(id -u)" = 0 ]; then
    # A scratch root with dpkg's database of its own; the libraries the package
    # depends on are the machine's, outside it.
    dpkg_root="$work/dpkg-root"
    mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
    touch "$dpkg_root/var/lib/dpkg/status"
    dpkg_install() {
        dpkg --root="$dpkg_root" --force-depends -i "$1" </dev/null >"$work/dpkg.log" 2>&1 ||
            fail "dpkg -i $(basename "$1"):"$'\n'"$(cat "$work/dpkg.log")"
    }
    dpkg_install "$deb"
    echo FALCONS | "$dpkg_root/usr/bin/kestrune-passwd" --batch --update "$dpkg_root/etc/kestrune.conf" \
        >/dev/null || fail "kestrune-passwd --update of the installed conffile"
    cp -p "$dpkg_root/etc/kestrune.conf" "$work/updated.conf"
    # Without a terminal, a conffile question would end dpkg with an error.
    dpkg_install "$rebuilt"
    cmp -s "$dpkg_root/etc/kestrune.conf" "$work/updated.conf" ||
        fail "installing the rebuilt package changed the updated /etc/kestrune.conf"
    left="$(find "$dpkg_root/etc" -name '*.dpkg-*')"
    [ -z "$left" ] || fail "dpkg left: $left"
else
    step "    not tried: dpkg needs root to install, also into a scratch root"
fi

step "all checks passed"
