#!/usr/bin/env bash
# Builds the demo Book from samples/ with qzdoc-cli: make-demo.sh CLI OUT
set -euo pipefail
cli=$1
out=$2
here="$(cd "$(dirname "$0")/.." && pwd)"
rm -f "$out"
"$cli" new "$out"
"$cli" mkdir "$out" --title "qzdoc 演示" >/dev/null
"$cli" add "$out" "$here/samples/说明.txt" --parent 0 >/dev/null
"$cli" add "$out" "$here/samples/第一章.rtf" --parent 0 >/dev/null
"$cli" add "$out" "$here/samples/网页.htm" --parent 0 >/dev/null
"$cli" add "$out" "$here/samples/封面.png" --parent 0 --title "图片" >/dev/null
# A Page of every kind this machine can show.
for f in 说明书.pdf 文档.docx 表格.xlsx 照片.jpg 动画.gif 扫描.tif 帮助.chm; do
  "$cli" add "$out" "$here/samples/$f" --parent 0 >/dev/null
done
# Two Attachments for the first Page.
"$cli" attach "$out" 1 "$here/samples/说明书.pdf" "$here/samples/照片.jpg" >/dev/null
echo "demo Book: $out"
