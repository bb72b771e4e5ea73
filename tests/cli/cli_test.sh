#!/usr/bin/env bash
# qzdoc-cli end to end: every command on a Book made here, exit codes.
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CACHE_HOME="$dir/cache"
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2] got [$3]"; fail=1; else echo "ok $1"; fi
}
cd "$dir"
printf 'plain \xd6\xd0\xce\xc4\r\n' > note.txt
printf '{\\rtf1\\ansi\\ansicpg936 \\b bold\\b0  text\\par second}' > page.rtf
head -c 3000000 /dev/urandom > big.jpg

"$cli" new b.qzd; check "new" 0 $?
"$cli" new b.qzd 2>/dev/null; check "new refuses an existing file" 1 $?
check "add txt" 0 "$("$cli" add b.qzd note.txt)"
check "add rtf as child" 1 "$("$cli" add b.qzd page.rtf --parent 0 --title 富文本)"
check "add jpg" 2 "$("$cli" add b.qzd big.jpg)"
check "mkdir before 0" 0 "$("$cli" mkdir b.qzd --title 空 --before 0)"
check "tree" "0 空|1 note|2 富文本|3 big" "$("$cli" tree b.qzd | awk '{print $1, $2}' | paste -sd'|')"
check "text of plain Page" "plain 中文" "$("$cli" text b.qzd 1 | tr -d '\r')"
check "text of RTF Page" "bold text|second" "$("$cli" text b.qzd 2 | tr -d '\r' | paste -sd'|')"
"$cli" text b.qzd 3 2>/dev/null; check "text of a picture" 1 $?
"$cli" cat b.qzd 3 -o out.jpg && cmp -s out.jpg big.jpg; check "cat keeps the bytes" 0 $?
"$cli" check b.qzd >/dev/null; check "check" 0 $?
"$cli" mv b.qzd 3 --child 0; check "mv" 0 $?
"$cli" mv b.qzd 0 --child 1 2>/dev/null; check "mv into own sub-tree refused" 1 $?
"$cli" rename b.qzd 0 封面; check "rename" 0 $?
"$cli" rm b.qzd 2; check "rm" 0 $?
check "tree after edits (note went with its child)" "0 封面|1 big" "$("$cli" tree b.qzd | awk '{print $1, $2}' | paste -sd'|')"
"$cli" save b.qzd c.qzd && "$cli" check c.qzd >/dev/null; check "save as" 0 $?
"$cli" tree missing.qzd 2>/dev/null; check "missing Book" 1 $?
printf 'not a book at all' > bad.qzd
"$cli" check bad.qzd 2>/dev/null; check "not a Book" 1 $?
"$cli" frobnicate 2>/dev/null; check "unknown command" 2 $?
"$cli" rm b.qzd 2>/dev/null; check "usage" 2 $?
"$cli" rm b.qzd 99 2>/dev/null; check "no such Directory" 2 $?
[ -z "$(ls -A "$dir/cache/qztmp1")" ]; check "session folders removed" 0 $?
exit $fail
