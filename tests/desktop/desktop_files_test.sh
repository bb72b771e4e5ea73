#!/usr/bin/env bash
# The desktop files as `cmake --install` puts them: the desktop entry is
# valid, and a Book, by its name or by its header alone, is of the Book
# type once the type is in the MIME database.
set -u
build=$1
cli=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/../support/check.sh"

cmake --install "$build" --component desktop --prefix "$dir/root" >/dev/null
check "installed" 0 $?
share="$dir/root/share"
entry="$share/applications/qzdoc.desktop"
check "desktop entry" 1 "$([ -f "$entry" ] && echo 1)"
check "opens a file" 1 "$(grep -c '^Exec=.* %f$' "$entry")"
check "names in Chinese and English" "Name=qzdoc
GenericName=Document Book
GenericName[zh_CN]=电子文书" "$(grep -E '^(Generic)?Name' "$entry")"
for size in 48x48 128x128 256x256 scalable; do
  for icon in apps/qzdoc mimetypes/application-x-qzd; do
    [ -n "$(ls "$share/icons/hicolor/$size/$icon".* 2>/dev/null)" ]
    check "icon $size $icon" 0 $?
  done
done
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$entry" 2>&1)
  check "desktop-file-validate" "" "$out"
else
  echo "skip: desktop-file-validate is not installed"
fi

if command -v update-mime-database >/dev/null; then
  update-mime-database "$share/mime" >/dev/null 2>&1
  check "MIME database built" 0 $?
  "$cli" new "$dir/book.qzd" >/dev/null
  cp "$dir/book.qzd" "$dir/book-without-extension"
  export XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME="$dir/home"
  if command -v gio >/dev/null; then
    # xdg-mime asks the desktop's own tool: GNOME's reads the MIME database.
    check "a Book by its name" "application/x-qzd" \
      "$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$dir/book.qzd")"
    check "a Book by its header" "application/x-qzd" \
      "$(gio info -a standard::content-type "$dir/book-without-extension" |
          sed -n 's/.*standard::content-type: //p')"
    printf 'not a Book' > "$dir/other.qzd.txt"
    check "another file is not" "text/plain" \
      "$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$dir/other.qzd.txt")"
  else
    echo "skip: gio is not installed"
  fi
else
  echo "skip: update-mime-database is not installed"
fi
exit $fail
