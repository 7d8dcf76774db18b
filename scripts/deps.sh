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
# the other terminals whose refusal or shifts they check and of the terminal
# families whose keys are checked against the key tables (st, kitty,
# alacritty, foot, rxvt-unicode, VTE, PuTTY).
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
# The clang of a build that needs clang: the newest version the release
# offers together with the companion packages that build needs, found
# through apt-cache; KESTRUNE_CLANG=NN picks a version instead. Each build
# has a chooser below that sets <build>_clang_version and <build>_packages.
#
# Fuzzing: libFuzzer and the sanitizer run-times, in libclang-rt-NN-dev
# (clang 14 cannot compile GCC 12's <source_location>).
fuzz_clang_version=
fuzz_packages=()
# The build with LLVM's C++ library (scripts/libcxx): libc++ and libc++abi,
# and GoogleTest's source (googletest) to build it with them.
libcxx_clang_version=
libcxx_packages=()

# Whether apt has a candidate for the package, from the lists it holds.
has_candidate() {
    local candidate
    candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# The highest NN for which clang-NN and every companion given (a package
# name with %s for NN) have a candidate; fails when there is none. A first
# argument --check FUNCTION also asks FUNCTION NN whether that version fits.
newest_offered_clang() {
    local check=true
    if [ "${1:-}" = --check ]; then
        check=$2
        shift 2
    fi
    local version best= companion offered
    for version in $(apt-cache search --names-only '^clang-[0-9]+$' 2>/dev/null |
        sed -n 's/^clang-\([0-9][0-9]*\) .*/\1/p' | sort -n); do
        offered=1
        for companion in clang-%s "$@"; do
            # shellcheck disable=SC2059 # the companion is the format
            has_candidate "$(printf "$companion" "$version")" || offered=0
        done
        [ "$offered" = 1 ] && "$check" "$version" && best=$version
    done
    [ -n "$best" ] && echo "$best"
}

# Whether the headers of libc++-NN-dev come with a run-time library at least
# as new: a release's security updates may bring a newer libc++ for building
# browsers only, on the older run-time (trixie's libc++-22-dev on
# libc++1-19), and programs built on it do not link.
libcxx_runtime_fits() {
    local runtime major
    runtime=$(apt-cache depends "libc++-$1-dev" 2>/dev/null |
        sed -n 's/^ *Depends: \(libc++1[-0-9]*\)$/\1/p' | head -n 1)
    [ -n "$runtime" ] || return 1
    major=$(apt-cache policy "$runtime" 2>/dev/null |
        sed -n 's/^ *Candidate: \([0-9]*:\)\{0,1\}\([0-9][0-9]*\).*/\2/p')
    [ -n "$major" ] && [ "$major" -ge "$1" ]
}

# Prints the version to use with the companions given.
choose_clang() {
    if [ -n "${KESTRUNE_CLANG:-}" ]; then
        echo "$KESTRUNE_CLANG"
        return 0
    fi
    newest_offered_clang "$@" && return 0
    # No package lists yet (a fresh container): fetch them once.
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq >&2
    newest_offered_clang "$@" && return 0
    echo "apt offers no clang-NN with what this build needs" >&2
    return 1
}

choose_fuzz_clang() {
    fuzz_clang_version=$(choose_clang libclang-rt-%s-dev) || return 1
    fuzz_packages=("clang-$fuzz_clang_version" "libclang-rt-$fuzz_clang_version-dev")
}

choose_libcxx_clang() {
    libcxx_clang_version=$(choose_clang --check libcxx_runtime_fits libc++-%s-dev libc++abi-%s-dev) ||
        return 1
    local v=$libcxx_clang_version
    libcxx_packages=("clang-$v" "libc++-$v-dev" "libc++abi-$v-dev" googletest)
}

# Empties a build tree's cache where it was configured with another C++
# compiler (a clang of another version): CMake would configure it afresh by
# itself, but without the options given on the command line that does it.
forget_other_compiler() {
    local tree=$1 compiler=$2 cache=$1/CMakeCache.txt cached
    [ -f "$cache" ] || return 0
    cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
    [ "${cached##*/}" = "$compiler" ] && return 0
    rm -rf "$cache" "$tree/CMakeFiles"
}
