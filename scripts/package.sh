#!/usr/bin/env bash
# Builds a release and writes the Debian package dist/tarnwick_<version>_<arch>.deb,
# then checks it: lintian (no errors), desktop-file-validate and appstreamcli.
#
# The package is made by CPack from the build's install rules, with
# dpkg-shlibdeps naming the libraries' packages as dependencies. TARNWICK_BUILD
# names the build folder (default build-package, built without the tests); a
# folder that is already configured keeps its options, so CI packages the
# build its tests ran on.
set -euo pipefail
TARNWICK_BUILD="${TARNWICK_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-package}"
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

# dpkg-dev: dpkg-shlibdeps; file: how CPack finds the programs to look at.
tarnwick_install dpkg-dev file lintian desktop-file-utils appstream

# The programs know the folder they are installed into, so the build is told.
options=(-DCMAKE_INSTALL_PREFIX=/usr)
[ -f "$TARNWICK_BUILD/CMakeCache.txt" ] || options+=(-DTARNWICK_TESTS=OFF)
tarnwick_build "${options[@]}"

echo "==> Packaging"
rm -f "$TARNWICK_BUILD"/tarnwick_*.deb
(cd "$TARNWICK_BUILD" && cpack -G DEB >/dev/null)
debs=("$TARNWICK_BUILD"/tarnwick_*.deb)
[ -f "${debs[0]}" ] || { echo "tarnwick: CPack wrote no package" >&2; exit 1; }
mkdir -p "$TARNWICK_ROOT/dist"
deb="$TARNWICK_ROOT/dist/$(basename "${debs[0]}")"
cp "${debs[0]}" "$deb"
dpkg-deb --field "$deb" Package Version Architecture Depends

echo "==> Checking the package"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/tarnwick.desktop"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
# lintian warns about running as root, which CI does; its findings are listed,
# and an error fails the script.
lintian --fail-on error --info "$deb"

echo "==> Wrote $deb"
