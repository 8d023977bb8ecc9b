#!/usr/bin/env bash
# Installs what building, running and testing Tavrel needs: Debian packages, and the npm packages
# of the browser tests. Quick when everything is already there.
#   scripts/install-deps.sh            everything: the program, tests, benchmarks, fuzzing, icons
#   scripts/install-deps.sh --program  only what building and running the program needs (no npm,
#                                      no browser, no test tools), for scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

program_only=false
case "${1:-}" in
  "") ;;
  --program) program_only=true ;;
  *) echo "install-deps: unknown option $1 (use --program or nothing)" >&2; exit 2 ;;
esac

# The program's build: the compiler (clang, with g++'s standard library), build tools, the
# toolkit, the engine and SQLite (the check of the cookie store), and Python for the build's
# generated sources and the demo service (demo/service.py); glib-networking gives the engine its
# TLS.
program_packages=(
  cmake ninja-build clang g++ pkg-config nlohmann-json3-dev libicu-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libsqlite3-dev
  glib-networking python3
)

packages=(
  "${program_packages[@]}"
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev clang-format binutils
  # icons
  librsvg2-bin icoutils icnsutils libpng-dev
  # real window under Xvfb, desktop integration, the Debian package and its checks, screenshots
  xvfb xauth xdotool x11-utils imagemagick dbus dbus-x11 openssl iproute2 ca-certificates
  desktop-file-utils appstream dpkg-dev lintian
  python3-gi gir1.2-gtk-3.0 python3-dbus python3-xlib
  # page tests
  chromium nodejs npm
  # the Windows program: cross compilers (POSIX thread model) and Wine to run what they build
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64 wine wine64
)

if $program_only; then packages=("${program_packages[@]}"); fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# node and npm may come from outside Debian's packages on some machines; that is fine.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

if ! $program_only && [ -f package-lock.json ]; then
  stamp=node_modules/.tavrel-lock
  if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
    echo "install-deps: npm ci"
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json "$stamp"
  fi
fi
