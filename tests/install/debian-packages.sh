#!/usr/bin/env bash
# debian-packages.sh BUILD_DIR SOURCE_DIR - builds the Debian packages of a
# build tree with cpack, installs them into a fresh root (dpkg -i as root,
# else dpkg-deb -x) and packs the example site with the installed bxpack,
# which must give the golden stage. Exits 77 (skipped) without the Debian
# tools.
set -euo pipefail
build=$1
source=$2
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null || {
  echo "cpack, dpkg-deb or dpkg-shlibdeps missing: the Debian packages are not built"
  exit 77
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
debs=("$work"/debs/*.deb)
names=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Package; done | sort | tr '\n' ' ')
[ "$names" = "bxpack libbx-dev libbx1 " ] || { echo "packages built: $names"; exit 1; }
for deb in "${debs[@]}"; do
  echo "$(dpkg-deb -f "$deb" Package): $(dpkg-deb -f "$deb" Depends)"
done
dpkg-deb -f "$work"/debs/bxpack_*.deb Depends | grep -q 'libbx1 (= ' || { echo "bxpack does not depend on libbx1"; exit 1; }
dpkg-deb -f "$work"/debs/libbx1_*.deb Depends | grep -q 'libstdc++6' || { echo "libbx1 lacks its shared-library dependencies"; exit 1; }

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
if [ "$(id -u)" = 0 ] && command -v dpkg >/dev/null; then
  # The fresh root has no libc or shell of its own: the dependencies are the
  # host's, and the maintainer scripts run outside the root, where ldconfig
  # (libbx1's postinst) is a stand-in that leaves the host's cache alone.
  mkdir "$work/bin"
  printf '#!/bin/sh\nexit 0\n' >"$work/bin/ldconfig"
  chmod +x "$work/bin/ldconfig"
  PATH=$work/bin:$PATH dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless \
    -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || {
    cat "$work/dpkg.log"
    exit 1
  }
  for name in libbx1 libbx-dev bxpack; do
    dpkg --root="$root" -s "$name" | grep -q '^Status: install ok installed' || { echo "$name is not installed"; exit 1; }
  done
else
  for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
fi
for file in usr/bin/bxpack usr/lib/libbx.so.1 usr/lib/libbxweb.so.1 usr/lib/libbx.so usr/include/bx/BxEngine.h \
            usr/include/bx/BxWebHandlers.h usr/lib/cmake/bx/bxConfig.cmake usr/lib/pkgconfig/bxweb.pc \
            usr/share/bx/BxMsgs.cat usr/share/bx/BxMsgs.msg; do
  [ -e "$root/$file" ] || { echo "missing from the installed packages: /$file"; exit 1; }
done

# The installed bxpack finds the installed libraries next to it.
cp -r "$source/examples/site" "$work/site"
(cd "$work" && env -u LD_LIBRARY_PATH "$root/usr/bin/bxpack" pack pkg site/index.html)
diff -r "$source/tests/tools/golden/site-stage" "$work/pkg/stage"
echo "the Debian packages install and pack the example site"
