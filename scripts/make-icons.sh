#!/bin/sh
# Remakes resources/icons/loopwright10-SIZE.png, the icon at the fixed sizes
# that desktops look up in the hicolor theme before the scalable one, from
# resources/loopwright10.svg.
#
# Needs rsvg-convert (Debian package librsvg2-bin):
#     EXTRA_PACKAGES=librsvg2-bin scripts/install-deps.sh
# Usage: scripts/make-icons.sh   (from any directory)
set -eu
cd "$(dirname "$0")/.."

# The sizes put under share/icons/hicolor/SIZExSIZE/apps: the install rules
# take every resources/icons/loopwright10-SIZE.png there is.
SIZES="16 22 24 32 48 64 128 256"

if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "make-icons: rsvg-convert is missing; install it with" >&2
    echo "    EXTRA_PACKAGES=librsvg2-bin scripts/install-deps.sh" >&2
    exit 1
fi
mkdir -p resources/icons
for s in $SIZES; do
    out=resources/icons/loopwright10-$s.png
    rsvg-convert -w "$s" -h "$s" -o "$out.tmp" resources/loopwright10.svg
    mv -f "$out.tmp" "$out"
done
echo "make-icons: wrote $(echo "$SIZES" | wc -w) icons in resources/icons"
