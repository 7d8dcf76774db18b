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
# terminfo entries of the tests' terminals; dpkg-dev and file let CPack work out
# the package's dependencies.
test_packages=(libgtest-dev libgmock-dev libvterm-dev tmux screen dpkg-dev file ncurses-bin)
# The package check: lintian, and hardening-check from devscripts (without
# the many tools devscripts only recommends).
package_check_packages=(lintian devscripts)
bench_packages=(bash strace)
# Fuzzing: libFuzzer and the sanitizer run-times come with clang, in
# libclang-rt-NN-dev beside clang-NN. The newest version the release offers
# with both is used (clang 14 cannot compile GCC 12's <source_location>).
# choose_fuzz_clang sets fuzz_clang_version and fuzz_packages.
fuzz_clang_version=
fuzz_packages=()

# Whether apt has a candidate for the package, from the lists it holds.
has_candidate() {
    local candidate
    candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# The highest NN with candidates for clang-NN and libclang-rt-NN-dev.
newest_offered_clang() {
    local version best=
    for version in $(apt-cache search --names-only '^clang-[0-9]+$' 2>/dev/null |
        sed -n 's/^clang-\([0-9][0-9]*\) .*/\1/p' | sort -n); do
        if has_candidate "clang-$version" && has_candidate "libclang-rt-$version-dev"; then
            best=$version
        fi
    done
    [ -n "$best" ] && echo "$best"
}

choose_fuzz_clang() {
    local version
    if ! version=$(newest_offered_clang); then
        # No package lists yet (a fresh container): fetch them once.
        local sudo=()
        [ "$(id -u)" -ne 0 ] && sudo=(sudo)
        "${sudo[@]}" apt-get update -qq
        version=$(newest_offered_clang) || {
            echo "No clang-NN with libclang-rt-NN-dev is offered by apt" >&2
            return 1
        }
    fi
    fuzz_clang_version=$version
    fuzz_packages=("clang-$version" "libclang-rt-$version-dev")
}
