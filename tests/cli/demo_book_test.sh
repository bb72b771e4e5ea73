#!/usr/bin/env bash
# The demo Book `make run` opens, built by scripts/make-demo.sh (the source
# tree is $2): the manual's chapters, a Page of every kind, the first
# Page's Attachments, and every picture its web Pages show stored with them.
. "$(dirname "$0")/../support/cli_scratch.sh"
root=$2

bash "$root/scripts/make-demo.sh" "$cli" demo.qzd >/dev/null; check "built" 0 $?
"$cli" check demo.qzd >/dev/null; check "the Book is sound" 0 $?
# The top Directory and its chapters, without the Pages below them.
check "chapters" "qzdoc 使用手册|收集资料|阅读|查找|编辑|发布" "$("$cli" tree demo.qzd |
  awk '{ s = substr($0, 9); if (match(s, /[^ ]/) <= 3) { sub(/^ +/, "", s); print s } }' | paste -sd'|')"
check "the first Page's Attachments" "照片.jpg|说明书.pdf" \
  "$("$cli" attachments demo.qzd 0 | cut -f3 | paste -sd'|')"

count=$("$cli" tree demo.qzd | wc -l)
kinds=()
web=()
for ((i = 0; i < count; i++)); do
  k=$("$cli" show demo.qzd "$i" | sed -n 's/^kind: //p')
  kinds+=("$k")
  [ "$k" = 10 ] && web+=("$i")
done
# Plain and rich text, web, PDF, Word, Excel, JPEG, GIF, TIFF, PNG, CHM.
check "a Page of every kind" "0 4 5 10 11 12 15 27 42 43" \
  "$(printf '%s\n' "${kinds[@]}" | sort -nu | paste -sd' ')"
check "web Pages" 12 "${#web[@]}"

# Every web Page shows a picture, and every picture it names is stored.
bare=()
missing=()
for i in "${web[@]}"; do
  page=$("$cli" extract demo.qzd "$i" "x$i") || { missing+=("$i: not extracted"); continue; }
  srcs=$(LC_ALL=C grep -a -o -i '<img [^>]*src="[^"]*"' "$page" | LC_ALL=C sed 's/.*src="//; s/"$//')
  if LC_ALL=C grep -q -i 'charset="gbk"' "$page"; then srcs=$(printf '%s' "$srcs" | iconv -f gbk -t utf-8); fi
  [ -n "$srcs" ] || bare+=("$i")
  while IFS= read -r src; do
    [ -z "$src" ] || [ -f "$(dirname "$page")/$src" ] || missing+=("$i: $src")
  done <<<"$srcs"
done
check "web Pages without a picture" "" "${bare[*]}"
check "pictures missing" "" "${missing[*]}"
exit $fail
