#!/usr/bin/env bash
# A Reader build started as a reader starts it: the program finds the Book
# it carries, opens it for reading and shows the first Page. A build that
# is killed half-way, or runs out of room, leaves the old one runnable.
set -u
qzdoc=$1
cli=$2
samples=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export QZDOC_HOME="$dir/home"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
. "$(dirname "$0")/../support/check.sh"
started() {  # the report of a start, without the program's chatter
  "$@" --check-start 2>/dev/null
}
cd "$dir"
"$cli" new b.qzd && "$cli" mkdir b.qzd --title 封面 >/dev/null
"$cli" add b.qzd "$samples/说明.txt" --parent 0 >/dev/null
"$cli" add b.qzd "$samples/封面.png" >/dev/null

"$cli" build-reader b.qzd book.exe --reader "$qzdoc" >/dev/null; check "built" 0 $?
report=$(started ./book.exe); check "the build starts" 0 $?
check "its own Book" "book: $dir/book.exe" "$(grep '^book:' <<<"$report")"
check "for reading" "mode: reading" "$(grep '^mode:' <<<"$report")"
check "the first Page shown" "shown: 0 封面 (text)" "$(grep '^shown:' <<<"$report")"
check "version strings" "原始文件名: book.exe" "$(./book.exe --version | grep 原始文件名)"

# For editing, of one Directory, from the build itself.
"$cli" build-reader b.qzd part.exe --reader ./book.exe --directory 2 --editable >/dev/null
report=$(started ./part.exe)
check "an editable build" "mode: editing" "$(grep '^mode:' <<<"$report")"
check "of one Directory" "directories: 1" "$(grep '^directories:' <<<"$report")"
"$cli" build-reader b.qzd copy.exe --reader ./book.exe >/dev/null
check "a build of a build carries one program, one Book"  "$(stat -c %s book.exe)" "$(stat -c %s copy.exe)"

# Killed half-way: a Book large enough to take a moment.
head -c 150000000 /dev/urandom > big.jpg
"$cli" add b.qzd big.jpg >/dev/null
before=$(md5sum < book.exe)
"$cli" build-reader b.qzd book.exe --reader "$qzdoc" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 500); do [ -e .book.exe.reader-build ] && break; sleep 0.01; done
kill -9 $pid; wait $pid 2>/dev/null
check "the old build untouched" "$before" "$(md5sum < book.exe)"
check "and still runs" "mode: reading" "$(started ./book.exe | grep '^mode:')"

# Out of room (a file-size limit): refused, old build kept.
( ulimit -f 60000; "$cli" build-reader b.qzd book.exe --reader "$qzdoc" ) >/dev/null 2>&1
check "a build past the limit fails" 1 $?
check "the old build kept" "$before" "$(md5sum < book.exe)"
exit $fail
