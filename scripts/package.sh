#!/bin/sh
# Builds the Debian package from the release build's install rules, with
# CPack, and checks it with lintian:
#   scripts/package.sh    ->  build/release/package/loopwright10_VERSION_ARCH.deb
# Builds the release build first if it is not there (LW_BUILD_ROOT picks
# another build folder, as for scripts/test.sh). Prints the package's path on
# its last line. Exits non-zero when lintian reports an error.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${LW_BUILD_ROOT:-$ROOT/build}/release
JOBS=$(nproc 2>/dev/null || echo 2)

"$ROOT/scripts/install-deps.sh"
if [ ! -f "$BUILD/CPackConfig.cmake" ]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Only what the package holds: the program and its generated documents.
cmake --build "$BUILD" -j"$JOBS" --target loopwright10 lw_install_docs
rm -rf "$BUILD/package"
# The program was built just now; CPack builds nothing more (see
# cmake/LwPackage.cmake).
(cd "$BUILD" && cpack -G DEB >"$BUILD/cpack.log" 2>&1) || {
    cat "$BUILD/cpack.log" >&2
    echo "package: cpack failed" >&2
    exit 1
}
deb=$(ls "$BUILD"/package/loopwright10_*.deb)
# Errors fail the build; the warnings that stay are explained in
# docs/packaging.md.
lintian --allow-root --fail-on error --tag-display-limit 0 --display-info "$deb" >&2 || {
    echo "package: lintian reports errors in $deb" >&2
    exit 1
}
echo "$deb"
