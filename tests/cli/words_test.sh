#!/usr/bin/env bash
# qzdoc-cli words: the Book's count and one Directory's, the refusal for a
# Page without countable text, and the usage errors.
. "$(dirname "$0")/../support/cli_scratch.sh"

printf '中文 text\n第二行\n' > a.txt
printf '<html><head><title>T</title></head><body>网页<b>body</b></body></html>' > b.htm
printf '\377\330\377 not a picture' > c.jpg
"$cli" new b.qzd >/dev/null
"$cli" import b.qzd a.txt b.htm c.jpg >/dev/null 2>&1; check "pages imported" 0 $?

out=$("$cli" words b.qzd); check "book counted" 0 $?
check "book's count" "文书总字数：16
统计的文档数：2" "$out"
check "text Page" "当前文档字数大约：10" "$("$cli" words b.qzd 0)"
check "web Page" "当前文档字数大约：6" "$("$cli" words b.qzd 1)"
err=$("$cli" words b.qzd 2 2>&1 >/dev/null); check "picture refused" 1 $?
check "refusal" "qzdoc-cli: 只能统计文本及生成搜索索引的网页格式文档!" "$err"
"$cli" words b.qzd 7 >/dev/null 2>&1; check "no such Directory" 2 $?
"$cli" words >/dev/null 2>&1; check "no Book" 2 $?
"$cli" words b.qzd 0 1 >/dev/null 2>&1; check "too many" 2 $?

"$cli" new empty.qzd >/dev/null
check "empty Book" "文书总字数：0
统计的文档数：0" "$("$cli" words empty.qzd)"
exit $fail
