#!/usr/bin/env bash
# Installs the Debian packages qzdoc needs to build, test and run.
# Idempotent and quick when everything is present: dpkg is asked first and
# apt-get runs only for what is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config make ccache
  # core libraries
  zlib1g-dev libicu-dev
  # compressing records and inflating whole ones fast (plain zlib streams)
  libdeflate-dev
  # telling UTF-8 text files from GBK ones
  libuchardet-dev libsodium-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the video the media benchmark plays (Qt Multimedia's FFmpeg backend
  # itself comes with libqt6multimedia6, a dependency of qt6-multimedia-dev)
  ffmpeg
  # MIDI background music: FFmpeg cannot synthesize MIDI, so clips are rendered
  # to WAV by fluidsynth with the General MIDI sound font (FluidR3_GM.sf2)
  fluidsynth fluid-soundfont-gm
  # the password-protected PDF the PDF-password test makes
  ghostscript
  # fuzzing (libFuzzer ships with clang's runtime)
  clang libclang-rt-dev
  # GUI
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-webengine-dev qt6-pdf-dev libxcb1-dev
  qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libgl-dev
  # TIFF and other picture formats for picture Pages
  qt6-image-formats-plugins
  # a CJK font so Chinese captions render, and a display for GUI runs
  fonts-wqy-microhei xvfb xauth
  # the desktop icon theme the tree draws from, and Qt's own Chinese texts
  adwaita-icon-theme qt6-translations-l10n
  # Office Pages shown as PDF (LibreOffice without a screen)
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  # one LibreOffice kept running for the session, driven through its UNO bridge
  python3-uno
  # the desktop's programs for Pages shown outside (xdg-mime, xdg-open)
  xdg-utils
  # `make package`: the .deb's dependencies from the binaries (dpkg-shlibdeps), and
  # the check that the installed Book file type resolves (shared MIME database, gio)
  dpkg-dev shared-mime-info libglib2.0-bin desktop-file-utils
  # CHM Pages read inside the program
  libchm-dev
  # an HTML5 parser for the text and title of imported web pages
  libgumbo-dev
  # searching Office Open XML (zip) and PDF Pages
  libzip-dev libpoppler-cpp-dev
  # CHM compiler (chmcmd)
  fp-utils
  # the table of benchmark figures (make bench)
  python3
  # the portable reader: run paths of the copied libraries ($ORIGIN)
  patchelf
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
