#!/usr/bin/env bash
# The .deb of this build folder, installed by dpkg into an empty root: it
# holds the programs and the desktop files, asks for what the programs need,
# both programs start from where it put them, the desktop entry starts the
# program it installed, and a Book resolves to the Book type through the
# MIME database it installed.
#
#   package_test.sh BUILD_DIR
set -u
build=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/../support/check.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$dir/out" >"$dir/cpack.log" 2>&1 ||
  cat "$dir/cpack.log"
deb=$(ls "$dir"/out/qzdoc_*.deb 2>/dev/null)
[ -n "$deb" ] || { echo "no package"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6webenginecore6-bin libqt6widgets6 libicu72 libsodium23 shared-mime-info xdg-utils; do
  check "depends on $d" 1 "$([[ $depends == *"$d"* ]] && echo 1)"
done

# An empty root with nothing but dpkg's own database.
root=$dir/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless \
  --log=/dev/null -i "$deb" >"$dir/dpkg.log" 2>&1 || cat "$dir/dpkg.log"
check "installed" "install ok installed" "$(dpkg --root="$root" -s qzdoc | sed -n 's/^Status: //p')"

entry=$(find "$root" -path '*/share/applications/qzdoc.desktop')
program=$(sed -n 's/^TryExec=//p' "$entry")
check "the entry names the installed program" 1 "$([ -x "$root$program" ] && echo 1)"
cli=$(dirname "$root$program")/qzdoc-cli
check "qzdoc-cli starts" 0 "$("$cli" --version >/dev/null 2>&1; echo $?)"
check "qzdoc starts" 0 \
  "$(QT_QPA_PLATFORM=offscreen "$root$program" --version >/dev/null 2>&1; echo $?)"

share=$(dirname "$(dirname "$entry")")
update-mime-database "$share/mime" >/dev/null 2>&1
"$cli" new "$dir/手册.qzd" >/dev/null
check "a Book resolves to the Book type" "application/x-qzd" \
  "$(XDG_DATA_DIRS="$share" XDG_DATA_HOME="$dir/home" XDG_CURRENT_DESKTOP=GNOME \
     xdg-mime query filetype "$dir/手册.qzd")"
exit $fail
