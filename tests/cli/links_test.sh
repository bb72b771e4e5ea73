#!/usr/bin/env bash
# qzdoc-cli link / links: the link data of a rich-text Page, written and
# listed, kept across a save; targets and words no entry can hold refused.
. "$(dirname "$0")/../support/cli_scratch.sh"
printf '{\\rtf1\\ansi\\ansicpg936 see chapter two and next\\par}' > page.rtf
printf 'plain\r\n' > note.txt
"$cli" new b.qzd >/dev/null
"$cli" add b.qzd page.rtf >/dev/null
"$cli" add b.qzd note.txt >/dev/null

check "no links yet" "" "$("$cli" links b.qzd 0)"
"$cli" link b.qzd 0 "chapter two" "第二章 ##词"; check "link a Directory" 0 $?
"$cli" link b.qzd 0 next 下一页; check "link a command" 0 $?
"$cli" link b.qzd 0 "chapter two" "http://example.com/二"; check "link again" 0 $?
check "listed, the second link on the same words replacing the first" \
  "$(printf 'next\t下一页\nchapter two\thttp://example.com/二')" "$("$cli" links b.qzd 0)"
"$cli" link b.qzd 0 next; check "unlink" 0 $?
check "unlinked" "$(printf 'chapter two\thttp://example.com/二')" "$("$cli" links b.qzd 0)"

long=$(head -c 1000 /dev/zero | tr '\0' x)
"$cli" link b.qzd 0 see "$long" 2>/dev/null; check "a 1000-byte target is refused" 1 $?
"$cli" link b.qzd 0 see "${long:1}"; check "a 999-byte target is written" 0 $?
check "and read back whole" "see	${long:1}" "$("$cli" links b.qzd 0 | grep '^see')"
"$cli" link b.qzd 0 'a!@b' x 2>/dev/null; check "words holding !@ are refused" 1 $?
"$cli" link b.qzd 1 plain x 2>/dev/null; check "no rich-text Page, no link" 1 $?
"$cli" links b.qzd 7 2>/dev/null; check "no such Directory" 2 $?
"$cli" links b.qzd 2>/dev/null; check "usage" 2 $?
exit $fail
