#!/usr/bin/env bash
# The Debian package end to end: built from the release tree, its contents, metadata and lintian
# checked, installed on this machine, its zorva-host run as a desk runs it from a folder outside
# the repository, then purged with nothing left behind. Installing needs root: as another user
# the test says it skipped (exit 77).
#
#   test-package.sh SOURCE_DIR RELEASE_TREE
#
# Runs of this test from other clones on the same machine wait for each other (a lock on
# /run/lock), and dpkg's own lock is waited for. A copy of the package installed by somebody
# else is left alone: the test skips.
set -euo pipefail
source_dir=$1
tree=$2
package=zorva-mapa-procedencia
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installing the package needs root"
[ -f "$tree/CPackConfig.cmake" ] || skip "no release tree at $tree (make package configures it)"

work=$(mktemp -d /tmp/zorva-package-test.XXXXXX)
# Tools that keep caches in the home folder (lintian, fontconfig) keep them here.
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
installed=
cleanup() {
  local status=$?
  if [ -n "$installed" ]; then
    apt-get -o DPkg::Lock::Timeout=600 purge -y -qq "$package" >/dev/null 2>&1 ||
      echo "could not purge $package: remove it by hand" >&2
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
exec 9>/run/lock/zorva-package-test.lock
flock 9

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv '^unknown ok not-installed$'; then
  skip "$package is installed on this machine and the test leaves it alone (apt-get purge $package to run it)"
fi

# Building: the release tree's programs when they are not up to date, then the package.
cmake --build "$tree" --target package-files >"$work/build.log" 2>&1 || {
  cat "$work/build.log"
  fail "the release tree does not build"
}
cpack --config "$tree/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
deb=$(ls "$work"/cpack/*.deb)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Metadata.
field() { dpkg-deb -f "$deb" "$1"; }
version=$(sed -n 's/^project(zorva_reports VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
changelog_version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$source_dir/packaging/changelog")
[ "$(field Package)" = "$package" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version), the project's is $version"
[ "$changelog_version" = "$version" ] || fail "the changelog's last entry is $changelog_version, not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
echo "Recommends: $(field Recommends)"
for needed in libc6 libqt6widgets6 libqt6printsupport6 libpq5 libsqlite3-0 libxlsxwriter4 \
  libharfbuzz-subset0 libfontconfig1 qt6-qpa-plugins fonts-liberation fonts-dejavu-core; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done
for sanitizer in libasan libubsan; do
  ! grep -q "$sanitizer" <<<"$depends" || fail "Depends names $sanitizer: a test build was packaged"
done
grep -q 'libreoffice-calc' <<<"$(field Recommends)" || fail "LibreOffice Calc is not recommended"
grep -q 'libreoffice' <<<"$depends" && fail "LibreOffice is a dependency, not a recommendation"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx '/etc/zorva/traducaodevexpress.ini' ||
  fail "the control-text file is not a conffile"

# Contents: what a desk needs, and nothing else of the build tree.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
private=./usr/lib/$multiarch/zorva
dpkg-deb -c "$deb" | awk '{ path = $6; for (i = 7; i <= NF; i++) path = path " " $i; print substr($1, 1, 1), path }' >"$work/contents"
while read -r type path; do
  echo "$type $path"
done <<EXPECTED >"$work/expected"
l ./usr/bin/zorva-host -> ../lib/$multiarch/zorva/bin/zorva-host
- $private/bin/zorva-host
l $private/bin/traducaodevexpress.ini -> /etc/zorva/traducaodevexpress.ini
- $private/lib/libRMapaProcedencia.so
- $private/lib/libzorva_core.so
- $private/lib/libzorva_platform.so
- $private/lib/libzorva_postgres.so
- $private/lib/libzorva_host_commands.so
- ./etc/zorva/traducaodevexpress.ini
- ./usr/share/man/man1/zorva-host.1.gz
- ./usr/share/applications/$package.desktop
- ./usr/share/icons/hicolor/scalable/apps/$package.svg
- ./usr/share/doc/$package/copyright
- ./usr/share/doc/$package/changelog.gz
- ./usr/share/doc/$package/README.md
- ./usr/share/doc/$package/docs/database.md
EXPECTED
missing=$(grep -vxF -f "$work/contents" "$work/expected" || true)
[ -z "$missing" ] || fail "the package lacks: $missing"
unexpected=$(grep -v '^d ' "$work/contents" | grep -vxF -f "$work/expected" |
  grep -v "^- ./usr/share/doc/$package/docs/[a-z-]*\.md$" || true)
[ -z "$unexpected" ] || fail "the package holds what it should not: $unexpected"

# lintian: no errors. Its whole output goes to the log.
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
sed 's/^/lintian: /' "$work/lintian"
! grep -q '^E: ' "$work/lintian" || fail "lintian reports errors"

# The desktop entry and the man page, as the package holds them.
mkdir "$work/extracted"
dpkg-deb -x "$deb" "$work/extracted"
desktop-file-validate "$work/extracted/usr/share/applications/$package.desktop" ||
  fail "the desktop entry does not validate"
grep -qx 'Name=Mapa de Procedência' "$work/extracted/usr/share/applications/$package.desktop" ||
  fail "the desktop entry is not named Mapa de Procedência"
man_text=$(MANWIDTH=200 man -l "$work/extracted/usr/share/man/man1/zorva-host.1.gz" 2>&1)
for command in $("$tree/bin/zorva-host" --help | awk '/^Commands:$/ { on = 1; next } on && /^$/ { exit } on { print $1 }'); do
  grep -q "^   $command\$" <<<"$man_text" || fail "the man page lacks the command $command"
done
grep -q -- '--lots-per-day N' <<<"$man_text" || fail "the man page lacks demo-db's options"

# Installing: apt resolves the dependencies, which must all be there already, so removing the
# package again restores the machine as it was.
dirs_before=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ { print substr($6, 2) }' | while read -r d; do
  [ -d "$d" ] && echo "$d"; done || true)
plan=$(apt-get -s -o DPkg::Lock::Timeout=600 install --no-install-recommends "$deb" 2>&1 | grep '^Inst ' || true)
[ "$(grep -c . <<<"$plan")" -eq 1 ] || fail "installing would bring more than the package: $plan"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  --no-install-recommends "$deb" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "the package does not install"
}

# Running the installed host as a desk does, from a folder outside the repository, with a home
# of its own so nothing is left in root's.
desk=$work/desk
mkdir -m 700 "$desk"
cd "$desk"
run=(env -i PATH=/usr/bin:/bin HOME="$desk" XDG_CONFIG_HOME="$desk/config"
  XDG_CACHE_HOME="$desk/cache" XDG_RUNTIME_DIR="$desk" LANG=C.UTF-8)
[ "$(command -v zorva-host)" = /usr/bin/zorva-host ] || fail "zorva-host is not /usr/bin/zorva-host"
"${run[@]}" zorva-host --help | grep -q '/etc/zorva/module.ini' ||
  fail "the installed host does not read /etc/zorva/module.ini"
"${run[@]}" zorva-host demo-db --db "$desk/plant.db" --days 3 --lots-per-day 5 --start 2026-01-01 ||
  fail "demo-db failed"
"${run[@]}" zorva-host origin-map --db "$desk/plant.db" --company 1 --from 2026-01-01 --to 2026-01-03 \
  --output "$desk/mapa.pdf" || fail "origin-map failed"
pdftotext "$desk/mapa.pdf" - | grep -q 'MAPA DEMONSTRATIVO' || fail "the PDF is not the origin map"

# The desktop entry's command opens the host window, which loads the installed module (found
# without LD_LIBRARY_PATH) on the database the configuration names.
exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$package.desktop")
# shellcheck disable=SC2086 # the entry's command line, split as a launcher splits it
"${run[@]}" ZORVA_SERVER_NAME="$desk/plant.db" QT_QPA_PLATFORM=offscreen $exec_line >"$work/gui.log" 2>&1 &
gui=$!
loaded=
for _ in $(seq 1 300); do
  if grep -q "/usr/lib/$multiarch/zorva/lib/libRMapaProcedencia.so" "/proc/$gui/maps" 2>/dev/null; then
    loaded=yes
    break
  fi
  kill -0 "$gui" 2>/dev/null || break
  sleep 0.1
done
kill "$gui" 2>/dev/null || true
wait "$gui" 2>/dev/null || true
[ -n "$loaded" ] || {
  cat "$work/gui.log"
  fail "the host window did not load the installed module"
}
cd /

# Removing: purged, the package leaves no file, no folder it made and no trace in dpkg.
apt-get -o DPkg::Lock::Timeout=600 purge -y -qq "$package" >"$work/purge.log" 2>&1 || {
  cat "$work/purge.log"
  fail "the package does not purge"
}
installed=
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv '^unknown ok not-installed$' &&
  fail "dpkg still knows $package"
left=$(dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | while read -r path; do
  if [ -d "$path" ] && ! [ -L "$path" ]; then
    grep -qxF "$path" <<<"$dirs_before" || echo "$path"
  elif [ -e "$path" ] || [ -L "$path" ]; then
    echo "$path"
  fi
done)
[ -z "$left" ] || fail "left behind: $left"
echo "the package built, installed, ran and was purged"
