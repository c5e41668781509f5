#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, when they are missing, and the pt_BR.UTF-8
# locale the tests run under. Runs as root.
set -euo pipefail
packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format ccache
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libsqlite3-dev sqlite3 libxlsxwriter-dev libharfbuzz-dev libfontconfig-dev zlib1g-dev libpq-dev
  # the database server of a shared installation; tests start throwaway instances of it
  postgresql
  # fonts the layouts measure with
  fonts-liberation fonts-dejavu-core
  # tests and benchmarks: reading PDFs and workbooks back, the spreadsheet application, fuzzing,
  # the ReportLab peer and the C peer with libharu, the host window under a virtual display
  libgtest-dev libbenchmark-dev poppler-utils qpdf python3-openpyxl python3-reportlab libhpdf-dev
  libreoffice-calc-nogui clang libclang-rt-14-dev locales xvfb openbox xdotool imagemagick x11-apps
)
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The number and date tests run under Brazilian settings too.
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  echo "Generating the pt_BR.UTF-8 locale"
  $SUDO sed -i 's/^# *\(pt_BR\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pt_BR\.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
