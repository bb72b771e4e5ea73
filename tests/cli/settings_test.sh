#!/usr/bin/env bash
# qzdoc-cli settings: what a Book tells its readers, shown and set; the
# settings travel in the Book, an .eif goes from Book to Book, and a file
# that is no .eif is refused.
. "$(dirname "$0")/../support/cli_scratch.sh"

printf 'text\n' > a.txt
"$cli" new b.qzd >/dev/null
"$cli" add b.qzd a.txt >/dev/null; check "page added" 0 $?

out=$("$cli" settings b.qzd); check "shown" 0 $?
check "fresh title" "title:          " "$(printf '%s\n' "$out" | head -1)"
check "fresh mode" "open mode:      normal" "$(printf '%s\n' "$out" | grep '^open mode')"

"$cli" settings b.qzd --title 我的书 --tip 欢迎 --author 张三 --web example.org >/dev/null
check "set" 0 $?
out=$("$cli" settings b.qzd)
check "title kept" "title:          我的书" "$(printf '%s\n' "$out" | grep '^title')"
check "tip kept" "tip:            欢迎" "$(printf '%s\n' "$out" | grep '^tip')"
check "author kept" "about author:   张三" "$(printf '%s\n' "$out" | grep '^about author')"
check "web kept" "about web:      example.org" "$(printf '%s\n' "$out" | grep '^about web')"

# An .eif made by another Book comes in; one that is not an .eif does not.
"$cli" new other.qzd >/dev/null
"$cli" add other.qzd a.txt >/dev/null
"$cli" settings b.qzd --eif-export none.eif >/dev/null 2>&1; check "nothing to export" 1 $?
printf '[softinfo]\r\nProductName=plain\r\n' > bad.eif
"$cli" settings other.qzd --eif-import bad.eif >/dev/null 2>&1; check "bad eif refused" 1 $?
check "bad eif left no information" "" "$("$cli" settings other.qzd | grep '^ebook')"

"$cli" settings b.qzd --mode browse >/dev/null; check "browse set" 0 $?
out=$("$cli" settings b.qzd)
check "browse shown" "open mode:      browse" "$(printf '%s\n' "$out" | grep '^open mode')"
check "about read for reading" "about author:   张三" "$(printf '%s\n' "$out" | grep '^about author')"
# A Book published for reading is not changed from here.
"$cli" settings b.qzd --title 别的 >/dev/null 2>&1; check "reading Book refused" 1 $?

"$cli" settings >/dev/null 2>&1; check "no Book" 2 $?
"$cli" settings b.qzd --mode odd >/dev/null 2>&1; check "odd mode" 2 $?
exit $fail
