#!/usr/bin/env bash
# Builds the release build (build/default), packs it as a Debian package with CPack into
# build/default/package/, and checks the package: lintian finds no errors; its dependencies were
# computed from the binaries and can be met here (apt's simulation of `apt install ./<package>`);
# unpacked into a scratch root, each file is where it belongs and the desktop entry and the
# metainfo validate. The end-to-end tests start the program from such a root (scripts/e2e.sh).
# A package already packed from what the build installs now is not packed again.
#   scripts/package.sh             build, pack and check
#   scripts/package.sh --no-check  build and pack only
# Prints the package's path last. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

check=true
case "${1:-}" in
  "") ;;
  --no-check) check=false ;;
  *) echo "package: unknown option $1 (use --no-check or nothing)" >&2; exit 2 ;;
esac

fail() {
  echo "package: $1" >&2
  exit 1
}

build=build/default
cmake --preset default >/dev/null
cmake --build --preset default

# What the package would hold: the files the build installs, the packaging settings, and the
# installed system packages (which dpkg-shlibdeps reads). A package packed from the same (the
# end-to-end run's, after the package suite's) is kept, since packing it again (stripping,
# dpkg-shlibdeps, compressing) would make the same package.
staging=$build/package-staging
rm -rf "$staging"
DESTDIR=$staging cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install failed"
fingerprint=$(
  (cd "$staging" && find . -type f -print0 | sort -z | xargs -0 sha256sum) &&
    sha256sum "$build/CPackConfig.cmake" "$build/packaging/package-fields.cmake" \
      /var/lib/dpkg/status
) || fail "cannot read what the build installs"
rm -rf "$staging"
stamp=$build/package/packed-from.sha256
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$fingerprint" ] &&
  debs=("$build"/package/*.deb) && [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]; then
  echo "package: ${debs[0]} holds this build already"
else
  rm -rf "$build/package"
  (cd "$build" && cpack --config CPackConfig.cmake >cpack.log 2>&1) ||
    { cat "$build/cpack.log"; fail "cpack failed"; }
  echo "$fingerprint" >"$stamp"
fi
debs=("$build"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}

if $check; then
  name=$(dpkg-deb -f "$deb" Package)
  identifier=$(sed -n 's/^Icon=//p' "$build/packaging/share/applications/"*.desktop)
  [ -n "$identifier" ] || fail "no desktop entry in the build"

  echo "package: lintian $deb"
  lintian --fail-on error "$deb" || fail "lintian found errors"

  # The libraries the program and its engine module link came from dpkg-shlibdeps.
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0; do
    [[ ", $depends" == *", $library "* || ", $depends," == *", $library,"* ]] ||
      fail "Depends lacks $library: $depends"
  done
  apt-get install --simulate --no-install-recommends "./$deb" >"$build/package/apt.log" 2>&1 ||
    { cat "$build/package/apt.log"; fail "apt cannot install the package here"; }
  grep -q "^Inst $name " "$build/package/apt.log" ||
    { cat "$build/package/apt.log"; fail "apt would not install $name"; }

  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
  root=$build/package/root
  rm -rf "$root"
  dpkg-deb -x "$deb" "$root"
  expected=(
    usr/bin/tavrel
    "usr/$libdir/tavrel/tavrel-engine.so"
    "usr/share/applications/$identifier.desktop"
    "usr/share/metainfo/$identifier.metainfo.xml"
    "usr/share/icons/hicolor/32x32/apps/$identifier.png"
    "usr/share/icons/hicolor/128x128/apps/$identifier.png"
    "usr/share/icons/hicolor/256x256/apps/$identifier.png"
    "usr/share/icons/hicolor/scalable/apps/$identifier.svg"
    "usr/share/doc/$name/changelog.gz"
    "usr/share/doc/$name/copyright"
    "usr/share/man/man1/$name.1.gz"
  )
  listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
  wanted=$(printf '%s\n' "${expected[@]}" | sort)
  [ "$listed" = "$wanted" ] ||
    fail "the package's files differ from the expected ones:
$(diff <(echo "$wanted") <(echo "$listed") || true)"
  [ -x "$root/usr/bin/tavrel" ] || fail "/usr/bin/tavrel is not executable"
  desktop-file-validate "$root/usr/share/applications/$identifier.desktop" ||
    fail "desktop-file-validate refused the packaged desktop entry"
  appstreamcli validate --no-net "$root/usr/share/metainfo/$identifier.metainfo.xml" ||
    fail "appstreamcli refused the packaged metainfo"
  echo "package: checks passed"
fi
echo "$deb"
