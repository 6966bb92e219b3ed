#!/bin/sh
# Builds the Debian package (scripts/package.sh), installs it for real with
# apt-get, uses what it installed, then removes it and checks that nothing
# of it is left. Needs root (or sudo): it changes the machine's packages.
#   scripts/check-package.sh
# The installed program: --version; a short --render with the soundfont the
# package depends on; the window shown under Xvfb and ended with SIGTERM;
# the manual page through man, the bash completion through bash-completion's
# own loader, the menu entry and the AppStream entry validated where they
# were installed.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
fail() { echo "check-package: $*" >&2; exit 1; }
step() { echo "check-package: $*"; }

deb=$("$ROOT/scripts/package.sh" | tail -n 1)
[ -f "$deb" ] || fail "scripts/package.sh made no package"

work=$(mktemp -d)
installed=0
cleanup() {
    # A run that failed halfway takes its package off the machine all the same.
    if [ "$installed" = 1 ]; then
        $SUDO env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq loopwright10 >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

step "installing $deb"
installed=1
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get could not install $deb"; }
dpkg-query -L loopwright10 >"$work/files"

# The program as a user meets it: on the PATH, with nothing of the build's
# environment.
run() { env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8 "$@"; }
[ "$(run sh -c "command -v loopwright10")" = /usr/bin/loopwright10 ] || fail "loopwright10 is not on the PATH"
version=$(run loopwright10 --version) || fail "--version failed"
step "--version: $version"

run loopwright10 --render "$work/out.wav" --process medium --repeats 1 --seed 1 >"$work/render.log" 2>&1 ||
    { cat "$work/render.log" >&2; fail "--render failed"; }
# One repeat of medium, 64 steps at 175 ms, is over 11 s: 48 kHz stereo
# 16-bit is more than 2 MB of samples.
size=$(stat -c %s "$work/out.wav")
[ "$size" -gt 2000000 ] || { cat "$work/render.log" >&2; fail "--render wrote $size bytes"; }
step "--render: $size bytes with the installed soundfont"

# The window, under a real X server: shown (its title among the top-level
# windows), then ended by SIGTERM with status 0.
cat >"$work/window.sh" <<'EOS'
loopwright10 2>"$1/window.log" &
pid=$!
i=0
while [ $i -lt 200 ]; do
    xwininfo -root -tree 2>/dev/null | grep -q '"Loopwright 10 v2"' && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1; i=$((i + 1))
done
shown=$i
kill -TERM $pid 2>/dev/null
wait $pid
status=$?
[ $shown -lt 200 ] || { echo "no window within 20 s" >&2; exit 1; }
[ $status -eq 0 ] || { echo "exit status $status after SIGTERM" >&2; exit 1; }
EOS
run XDG_RUNTIME_DIR="$work" SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" sh "$work/window.sh" "$work" ||
    { cat "$work/window.log" >&2; fail "the installed program's window did not show and end cleanly under Xvfb"; }
step "window shown under Xvfb, ended by SIGTERM with status 0"

[ "$(run man -w loopwright10)" = /usr/share/man/man1/loopwright10.1.gz ] || fail "man does not find loopwright10(1)"
run env MANWIDTH=80 man loopwright10 2>/dev/null | grep -q "^ *--list-midi-outputs" || fail "man loopwright10 does not read"
step "man loopwright10 reads"

spec=$(run bash --norc -c 'source /usr/share/bash-completion/bash_completion
    __load_completion loopwright10 && complete -p loopwright10') || fail "bash-completion does not load the completion"
step "bash completion: $spec"

desktop-file-validate /usr/share/applications/loopwright10.desktop || fail "the installed desktop entry is not valid"
appstreamcli validate --no-net /usr/share/metainfo/*loopwright10.metainfo.xml >"$work/as.log" 2>&1 ||
    { cat "$work/as.log" >&2; fail "the installed AppStream entry is not valid"; }
step "desktop entry and AppStream entry valid"

step "removing the package"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq loopwright10 >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get could not remove loopwright10"; }
installed=0
if dpkg-query -W -f='${Status}' loopwright10 2>/dev/null | grep -q .; then
    status=$(dpkg-query -W -f='${Status}' loopwright10)
    [ "$status" = "unknown ok not-installed" ] || [ "$status" = "deinstall ok not-installed" ] ||
        fail "after removal dpkg still has loopwright10 as '$status'"
fi
# Every file it installed is gone, and every folder that was its own.
left=""
while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    [ -d "$path" ] && [ ! -L "$path" ] && case "$path" in *loopwright10*) ;; *) continue ;; esac
    left="$left $path"
done <"$work/files"
[ -z "$left" ] || fail "left behind after removal:$left"
step "removed; nothing of it left"
