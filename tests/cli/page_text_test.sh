#!/usr/bin/env bash
# qzdoc-cli search in the text of pages read from outside bytes: single-file
# web pages saved with either line ending, and Office files.
. "$(dirname "$0")/../support/cli_scratch.sh"

# A page saved with LF endings whose HTML holds a CRLF blank line: the text
# before that line is the page's text too.
printf 'Content-Type: multipart/related; boundary=B\n\n--B\nContent-Type: text/html\n\n<body><p>alpha</p>\r\n\r\n<p>omega</p></body>\n--B--\n' > lf.mht
printf 'Content-Type: multipart/related; boundary=B\r\n\r\n--B\r\nContent-Type: text/html\r\n\r\n<body><p>gamma</p></body>\r\n--B--\r\n' > crlf.mht
"$cli" new b.qzd >/dev/null
"$cli" import b.qzd lf.mht crlf.mht >/dev/null 2>&1; check "pages imported" 0 $?
for word in alpha omega gamma; do
  "$cli" search b.qzd "$word" >/dev/null 2>&1; check "found: $word" 0 $?
done
"$cli" search b.qzd boundary >/dev/null 2>&1; check "headers are no text" 1 $?
exit $fail
