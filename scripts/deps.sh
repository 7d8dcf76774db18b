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
build_packages=(cmake g++ make pkg-config libcrypt-dev libncurses-dev)
# tmux and screen run the terminal matrix; tic (ncurses-bin) compiles the
# terminfo entries of the tests' terminals, and ncurses-term has the entries of
# the other terminals whose refusal or shifts they check and of the terminal
# families whose keys are checked against the key tables (st, kitty,
# alacritty, foot, rxvt-unicode, VTE, PuTTY); dpkg-dev and file let CPack
# work out the package's dependencies.
test_packages=(libgtest-dev libgmock-dev libvterm-dev tmux screen dpkg-dev file ncurses-bin ncurses-term)
# The package check: lintian, and hardening-check from devscripts (without
# the many tools devscripts only recommends).
package_check_packages=(lintian devscripts)
bench_packages=(bash strace)
# Fuzzing: libFuzzer and the sanitizer run-times come with clang. Debian's
# clang 14 cannot compile GCC 12's <source_location>, so version 16 is used.
fuzz_packages=(clang-16 libclang-rt-16-dev)
