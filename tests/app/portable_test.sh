#!/usr/bin/env bash
# The portable form runs where no Qt is installed: a Reader build made from
# it starts, opens its Book for reading and shows the first Page, inside a
# mount namespace whose system library folder holds only the base system
# (C and C++ runtime, OpenGL) and where Qt's own folders are empty; with
# an empty LD_LIBRARY_PATH and no qzdoc on PATH.
set -u
qzdoc=$1
cli=$2
samples=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
command -v patchelf >/dev/null || { echo "skipped: patchelf is missing"; exit 77; }
unshare -m true 2>/dev/null || { echo "skipped: no mount namespaces here"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export QZDOC_HOME="$dir/home"
. "$(dirname "$0")/../support/check.sh"
cd "$dir"
"$here/scripts/make-portable.sh" "$qzdoc" portable >/dev/null; check "portable form made" 0 $?
"$cli" new b.qzd && "$cli" mkdir b.qzd --title 封面 >/dev/null
"$cli" add b.qzd "$samples/说明.txt" --parent 0 >/dev/null
"$cli" build-reader b.qzd portable/book --reader portable/qzdoc >/dev/null; check "built" 0 $?

libs=/usr/lib/x86_64-linux-gnu
# What stays in the system folder: the loader and what the folder's own
# rule leaves to the machine.
keep=$(ldd portable/qzdoc portable/lib/*.so* 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// {print $1}' |
  grep -E '^(libc|libm|libdl|libpthread|librt|libresolv|libutil|libstdc\+\+|libgcc_s|libGL|libEGL|libGLX|libGLdispatch|libOpenGL|libdrm|libgbm)\.' | sort -u)
mkdir system
for name in ld-linux-x86-64.so.2 $keep; do cp -L "$libs/$name" system/; done
# The mounts last only as long as the namespace; the system folder is
# replaced last, as no program of the system runs after it.
cat > clean.sh <<SCRIPT
set -e
mount -t tmpfs none /usr/lib/qt6
mount -t tmpfs none /usr/share/qt6
mount --bind "$dir/system" $libs
shopt -s nullglob
qt=($libs/*Qt* /usr/lib/qt6/* /usr/share/qt6/*)
echo \${#qt[@]}
exec env -i HOME="$dir" PATH=/usr/bin:/bin LD_LIBRARY_PATH= QZDOC_HOME="$dir/home" \\
  QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \\
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \\
  "$dir/portable/book" --check-start
SCRIPT
start=$(date +%s%N)
report=$(unshare -m --propagation private bash clean.sh 2>clean.err)
status=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "no Qt in the system folder" 0 "$(head -1 <<<"$report")"
check "starts there" 0 $status
check "for reading" "mode: reading" "$(grep '^mode:' <<<"$report")"
check "the first Page shown" "shown: 0 封面 (text)" "$(grep '^shown:' <<<"$report")"
[ $fail = 0 ] || tail -20 clean.err
echo "portable form: $(du -sm portable | cut -f1) MiB; start to first Page ${ms} ms"
exit $fail
