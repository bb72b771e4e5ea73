#!/usr/bin/env bash
# Builds the demo Book, the program's own short illustrated manual, from
# samples/ with qzdoc-cli: make-demo.sh CLI OUT
#
# samples/手册 is imported as it lies: a folder a chapter, a web page (with
# its screenshots in its side folder) a Page. Chapter folders carry a number
# for their order, taken off afterwards. samples/手册.htm becomes the first
# Page, and the other samples a Page of every kind under 阅读.
set -euo pipefail
cli=$1
out=$2
here="$(cd "$(dirname "$0")/.." && pwd)"
samples=$here/samples
rm -f "$out"
"$cli" new "$out"
"$cli" import "$out" "$samples/手册" >/dev/null

# The number of the first Directory named $1.
dir_of() {
  "$cli" tree "$out" |
    awk -v name="$1" '{ n = $1; $1 = ""; sub(/^ +/, "") } $0 == name && !found { print n; found = 1 }'
}
"$cli" rename "$out" 0 "qzdoc 使用手册"
"$cli" put "$out" 0 "$samples/手册.htm"
for chapter in 1-收集:收集资料 2-阅读:阅读 3-查找:查找 4-编辑:编辑 5-发布:发布; do
  "$cli" rename "$out" "$(dir_of "${chapter%%:*}")" "${chapter#*:}"
done

# A Page of every kind this machine can show.
kinds=$("$cli" mkdir "$out" --title 页面示例 --parent "$(dir_of 阅读)")
files=()
for f in 说明书.pdf 文档.docx 表格.xlsx 封面.png 照片.jpg 动画.gif 扫描.tif 帮助.chm; do
  files+=("$samples/$f")
done
"$cli" import "$out" "${files[@]}" --parent "$kinds" --child >/dev/null

# Two Attachments for the first Page.
"$cli" attach "$out" 0 "$samples/说明书.pdf" "$samples/照片.jpg" >/dev/null
echo "demo Book: $out"
