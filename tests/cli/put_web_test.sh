#!/usr/bin/env bash
# put of a web page replaces a Directory's Page as import takes the page:
# with the pictures it uses (in its side folder), the Directory keeping its
# name, place and sub-tree.
. "$(dirname "$0")/../support/cli_scratch.sh"

# The pictures of the web Page extracted from Directory $1, compared with
# $2: "same", "none", "different" or "several".
picture_of() {
  rm -rf out
  "$cli" extract b.qzd "$1" out >/dev/null || { echo "no extract"; return; }
  local pic
  pic=$(find out -mindepth 2 -type f -name "*.png")
  if [ -z "$pic" ]; then echo none; elif [ "$(echo "$pic" | wc -l)" -gt 1 ]; then echo several
  elif cmp -s "$pic" "$2"; then echo same; else echo different; fi
}

mkdir -p one/img two outside
printf '\x89PNG first picture' > one/img/pic.png
printf '\x89PNG second picture' > two/shot.png
printf '\x89PNG far picture' > outside/far.png
printf 'plain text\r\n' > note.txt
# A GBK page with a picture below its folder, another (UTF-8) beside it.
printf '<html><head><meta charset="gbk"><title>\xcd\xf8\xd2\xb3</title></head><body><img src="img/pic.png"></body></html>' > one/page.htm
printf '<html><head><meta charset="utf-8"><title>第二页</title></head><body><p>图</p><img src="shot.png"></body></html>' > two/other.html
printf '<html><body><img src="../outside/far.png"></body></html>' > two/far.htm

"$cli" new b.qzd
"$cli" add b.qzd note.txt --title 笔记 >/dev/null
"$cli" add b.qzd note.txt --parent 0 --title 子 >/dev/null

"$cli" put b.qzd 0 one/page.htm; check "put a web page" 0 $?
check "a web Page" "kind: 10" "$("$cli" show b.qzd 0 | head -n 1)"
check "with its picture" same "$(picture_of 0 one/img/pic.png)"
check "name, place and child kept" "0 笔记|1 子" "$("$cli" tree b.qzd | awk '{print $1, $2}' | paste -sd'|')"

# Replacing a web Page: the new page's picture, not the old one.
"$cli" put b.qzd 0 two/other.html; check "put over a web Page" 0 $?
check "the new picture" same "$(picture_of 0 two/shot.png)"

# A picture outside the page's folder stays a link, and says so.
"$cli" put b.qzd 1 two/far.htm 2>err.txt; check "put with a file outside" 0 $?
grep -q 'far.png' err.txt; check "the file left out is named" 0 $?
check "nothing carried" none "$(picture_of 1 outside/far.png)"

"$cli" put b.qzd 5 one/page.htm 2>/dev/null; check "put a web page on no Directory" 1 $?
"$cli" check b.qzd >/dev/null; check "the Book is sound" 0 $?
exit $fail
