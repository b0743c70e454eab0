#!/usr/bin/env bash
# The Windows downloads, from a finished build-win/:
#   dist/qelvo-VERSION-windows-x64.zip    one folder: qelvo.exe, its console twin qelvo.com,
#                                          the window's qelvo-window.dll, qelvo-script.exe, the
#                                          libcurl DLL, sqlite3.dll (loaded only to read
#                                          Firefox's cookies) and README.txt (Chinese, English)
#   dist/qelvo-VERSION-setup-x64.exe      the same as a per-user installer (packaging/windows/)
#
#   packaging/windows/package.sh [BUILD_DIR [DIST_DIR]]   (build-win, dist)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
build=${1:-build-win}
dist=${2:-dist}
version=$(sed -n 's/^project(qelvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=qelvo-$version-windows-x64
stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage" "$dist"
cp "$build/bin/qelvo.exe" "$build/bin/qelvo.com" "$build/bin/qelvo-window.dll" \
    "$build/bin/qelvo-script.exe" "$build"/bin/libcurl-*.dll \
    "$build/bin/sqlite3.dll" "$stage/"
# Windows line breaks and a byte-order mark, so that every Notepad shows the Chinese.
{
    printf '\xEF\xBB\xBF'
    sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' packaging/windows/README.txt
} >"$stage/README.txt"

rm -f "$dist/$name.zip"
# No extra attributes or timestamps of this machine's files in the archive.
(cd "$build/package" && TZ=UTC zip -q -X -9 -r "$OLDPWD/$dist/$name.zip" "$name")
makensis -V2 -DVERSION="$version" -DFILES="$PWD/$stage" -DICON="$PWD/packaging/icon/qelvo.ico" \
    -DOUTFILE="$PWD/$dist/qelvo-$version-setup-x64.exe" packaging/windows/qelvo.nsi
ls -l "$dist/$name.zip" "$dist/qelvo-$version-setup-x64.exe"
