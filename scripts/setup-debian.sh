#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, when they are missing, and the pt_BR.UTF-8
# locale the demo and the tests run under. Runs as root.
#
#   setup-debian.sh build   what building, packaging and running the demo need (make demo,
#                           make package)
#   setup-debian.sh [test]  that and what the tests, the benchmarks and fuzzing need (make test)
set -euo pipefail
build=(
  # compilers and build tools; file and dpkg-shlibdeps (build-essential) make the package
  build-essential cmake ninja-build pkg-config ccache file
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev libsqlite3-dev libxlsxwriter-dev libharfbuzz-dev
  libfontconfig-dev zlib1g-dev libdeflate-dev libpq-dev libicu-dev
  # running: the fonts the layouts measure with, Qt's dialogs in the user's language; the demo
  # reads its PDFs with pdftotext, the README's examples use the sqlite3 shell
  fonts-liberation fonts-dejavu-core qt6-translations-l10n poppler-utils sqlite3 locales
)
test=(
  # the database server of a shared installation; tests start throwaway instances of it
  postgresql
  # tests and benchmarks: GoogleTest and its matchers, reading PDFs and workbooks back, the
  # spreadsheet application, the ReportLab peer and the C peer with libharu, the host window
  # under a virtual display, the package's checks, the peak memory of a process (time);
  # fuzzing with clang; the formatter
  libgtest-dev libgmock-dev qpdf python3-openpyxl python3-reportlab libhpdf-dev
  libreoffice-calc-nogui
  xvfb openbox xdotool imagemagick x11-apps lintian desktop-file-utils time
  clang libclang-rt-14-dev clang-format
)
case "${1:-test}" in
  build) packages=("${build[@]}") ;;
  test) packages=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  # Waits for another apt or dpkg run (the package test's) instead of failing at once.
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
# The number and date checks run under Brazilian settings too.
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  echo "Generating the pt_BR.UTF-8 locale"
  $SUDO sed -i 's/^# *\(pt_BR\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pt_BR\.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
