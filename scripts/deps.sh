# Installs the Debian packages given that are not installed yet (through
# sudo when not root), running apt-get update first. A first argument
# --no-install-recommends leaves out what they only recommend.
ensure_packages() {
    local options=()
    if [ "${1:-}" = --no-install-recommends ]; then
        options+=("$1")
        shift
    fi
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${options[@]}" "${missing[@]}" >&2
}
# libncurses-dev: terminfo (libtinfo), asked whether a terminal can address its cursor.
build_packages=(cmake g++ make pkgconf libcrypt-dev libncurses-dev)
# tmux and screen run the terminal matrix; tic (ncurses-bin) compiles the
# terminfo entries of the tests' terminals, and ncurses-term has the entries of
# the other terminals whose refusal or shifts they check.
test_packages=(libgtest-dev libgmock-dev libvterm-dev tmux screen ncurses-bin ncurses-term)
# The Debian package (debian/): dpkg-buildpackage and debhelper, and the
# packages that every Debian package may take for granted at its build.
package_build_packages=(build-essential dpkg-dev debhelper)
# The package check: lintian, and hardening-check from devscripts (without
# the many tools devscripts only recommends).
package_check_packages=(lintian devscripts)
bench_packages=(bash strace)
# scripts/matrix: mmdebstrap makes the chroots; in them, autopkgtest tests
# the installed package and blhc reads the build's log.
matrix_packages=(mmdebstrap)
matrix_check_packages=(autopkgtest blhc)
# Fuzzing: libFuzzer and the sanitizer run-times come with clang. Debian's
# clang 14 cannot compile GCC 12's <source_location>, so version 16 is used.
fuzz_packages=(clang-16 libclang-rt-16-dev)
