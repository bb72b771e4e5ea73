#!/usr/bin/env bash
# Makes the portable form of the reader: one folder that runs on a Debian 12
# machine without qzdoc or Qt installed.
#
#   make-portable.sh PROGRAM OUT
#
# OUT/qzdoc          the program, its run path $ORIGIN/lib
# OUT/lib/           every shared library it needs but the base system's
# OUT/plugins/       the Qt plugins it loads (screens, pictures, input, media)
# OUT/libexec/       Qt WebEngine's helper process
# OUT/resources/, OUT/translations/   Qt WebEngine's data
# OUT/qt.conf        points Qt at the folders above
#
# A Reader build made from OUT/qzdoc and kept in OUT runs from there too:
#   qzdoc-cli build-reader BOOK OUT/book --reader OUT/qzdoc
# Left to the machine: the C and C++ runtime, the graphics driver's
# libraries (OpenGL, EGL) and, for Office Pages, LibreOffice.
set -euo pipefail
program=$1
out=$2
qtlibs=/usr/lib/x86_64-linux-gnu
qtplugins=$qtlibs/qt6/plugins
helper=/usr/lib/qt6/libexec/QtWebEngineProcess
command -v patchelf >/dev/null || { echo "make-portable: patchelf is missing" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/lib" "$out/plugins" "$out/libexec" "$out/resources" "$out/translations"
cp "$program" "$out/qzdoc"
strip --strip-debug "$out/qzdoc"
cp "$helper" "$out/libexec/"
for dir in platforms imageformats xcbglintegrations platforminputcontexts iconengines multimedia \
  printsupport tls; do
  [ -d "$qtplugins/$dir" ] && cp -r "$qtplugins/$dir" "$out/plugins/"
done
cp /usr/share/qt6/resources/*.pak "$out/resources/"
cp -r /usr/share/qt6/translations/qtwebengine_locales "$out/translations/"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$out/translations/" 2>/dev/null || true

# The base system every Debian 12 desktop has, and the graphics driver's
# own libraries, which must match the machine.
keep_out='^(linux-vdso|ld-linux|libc|libm|libdl|libpthread|librt|libresolv|libutil|libstdc\+\+|libgcc_s|libGL|libEGL|libGLX|libGLdispatch|libOpenGL|libdrm|libgbm)\.'
needed() {  # the libraries of the given ELF files, resolved on this machine
  ldd "$@" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}' | sort -u
}
elves=("$out/qzdoc" "$out/libexec/QtWebEngineProcess")
while IFS= read -r f; do elves+=("$f"); done < <(find "$out/plugins" -name '*.so')
needed "${elves[@]}" | while read -r name path; do
  [[ $name =~ $keep_out ]] && continue
  cp -L "$path" "$out/lib/$name"
done

patchelf --set-rpath '$ORIGIN/lib' "$out/qzdoc"
patchelf --set-rpath '$ORIGIN/../lib' "$out/libexec/QtWebEngineProcess"
for f in "$out"/lib/*.so*; do patchelf --set-rpath '$ORIGIN' "$f"; done
find "$out/plugins" -name '*.so' -exec patchelf --set-rpath '$ORIGIN/../../lib' {} \;

cat > "$out/qt.conf" <<'CONF'
[Paths]
Prefix = .
Libraries = lib
LibraryExecutables = libexec
Plugins = plugins
Data = .
Translations = translations
CONF
cp "$out/qt.conf" "$out/libexec/qt.conf"
sed -i 's/^Prefix = ./Prefix = ../' "$out/libexec/qt.conf"
echo "$out: $(du -sh "$out" | cut -f1)"
