#!/usr/bin/env bash
# qzdoc-cli bookmarks: the Directory bookmarks a user sees, kept on the
# Directory (by its GUID) when others are inserted before it.
. "$(dirname "$0")/../support/cli_scratch.sh"
export XDG_DATA_HOME="$dir/data"

names() { "$cli" bookmarks b.qzd | cut -f3 | tr '\n' ' '; }

"$cli" new b.qzd >/dev/null
for t in one two three; do "$cli" mkdir b.qzd --title "$t" >/dev/null; done
check "none at first" "" "$("$cli" bookmarks b.qzd)"
"$cli" bookmarks b.qzd --add 2 >/dev/null; check "add" 0 $?
"$cli" bookmarks b.qzd --add 0 >/dev/null; check "add another" 0 $?
"$cli" bookmarks b.qzd --add 2 >/dev/null 2>&1; check "twice refused" 1 $?
check "in the order added" "three one " "$(names)"
check "index and GUID listed" 2 "$("$cli" bookmarks b.qzd | head -1 | cut -f1)"
check "a GUID" 1 "$("$cli" bookmarks b.qzd | head -1 | cut -f2 | grep -c .)"

# Inserting a Directory before them moves their indexes, not the bookmarks.
"$cli" mkdir b.qzd --title zero --before 0 >/dev/null
check "still the same Directories" "three one " "$(names)"
check "at their new index" 3 "$("$cli" bookmarks b.qzd | head -1 | cut -f1)"

"$cli" bookmarks b.qzd --remove 3 >/dev/null; check "remove" 0 $?
"$cli" bookmarks b.qzd --remove 3 >/dev/null 2>&1; check "removed already" 1 $?
check "one left" "one " "$(names)"

# Without the user's file the Book's own flags give the list.
rm -rf "$dir/data/qzdoc/marks"
check "the Book's flags" "one " "$(names)"

"$cli" bookmarks b.qzd --add 99 >/dev/null 2>&1; check "no such Directory" 2 $?
exit $fail
