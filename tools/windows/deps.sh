#!/usr/bin/env bash
# Builds what the Windows build needs from Debian's sources, once per version, into a cache
# outside the build folders: GoogleTest (from /usr/src/googletest) and libcurl as a DLL with
# the Schannel TLS backend (from Debian's curl source package), and SQLite as a DLL (from
# Debian's sqlite3 source package).
#
#   tools/windows/deps.sh CACHE   prints three lines: the GoogleTest, curl and SQLite prefixes
#
# A folder is named after the versions it was built from, so a new compiler, GoogleTest or
# curl builds afresh and an unchanged machine reuses the folder.
set -euo pipefail
cache=$1
here=$(dirname "$(readlink -f "$0")")
toolchain=$here/mingw-w64.cmake
triplet=x86_64-w64-mingw32
gcc_version=$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix)
mkdir -p "$cache"

# GoogleTest: a static build installed under its own prefix.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest=$cache/gtest-$gtest_version-gcc-$gcc_version
if [ ! -f "$gtest/.done" ]; then
    rm -rf "$gtest" "$cache/gtest-build"
    cmake -S /usr/src/googletest -B "$cache/gtest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF \
        $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
    nice -n 10 cmake --build "$cache/gtest-build" --parallel "$(nproc)" >/dev/null
    cmake --install "$cache/gtest-build" >/dev/null
    rm -rf "$cache/gtest-build"
    touch "$gtest/.done"
fi

# curl's source package through an apt configuration of our own: the machine's own sources
# and lists stay untouched (it may have no deb-src line at all).
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/parts"
cat >"$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
SOURCES
apt_private=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir" -o Debug::NoLocking=1
    -o APT::Sandbox::User=root)
# The lists are fetched again after a day, so that a security update of curl is picked up.
if [ -z "$(find "$apt_dir/lists" -name '*Sources*' -mtime -1 2>/dev/null | head -n1)" ]; then
    apt-get "${apt_private[@]}" update -qq >/dev/null
fi
curl_version=$(apt-cache "${apt_private[@]}" showsrc curl | sed -n 's/^Version: //p' | sort -V | tail -n1)
# Only what the layers use: HTTP(S), proxies, SOCKS, cookies, and SMTP for the mail channel. No
# compression and no IDN: the layers ask for neither, and each would be one more DLL; Windows
# threads rather than pthreads, so the DLL needs no winpthread DLL beside it.
curl_options=(--with-schannel --without-openssl --without-zlib --without-brotli --without-zstd
    --without-libpsl --without-libidn2 --without-nghttp2 --without-librtmp
    --without-libssh2 --disable-pthreads --disable-ftp --disable-file --disable-ldap --disable-ldaps
    --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3
    --disable-imap --disable-smb --disable-gopher --disable-mqtt
    --disable-manual --disable-ntlm --disable-kerberos-auth --disable-negotiate-auth)
# The options are part of the folder's name too: a changed option builds afresh.
curl_options_id=$(printf '%s\n' "${curl_options[@]}" | sha256sum | cut -c1-8)
curl=$cache/curl-$curl_version-$curl_options_id-gcc-$gcc_version
if [ ! -f "$curl/.done" ]; then
    src=$cache/curl-source
    rm -rf "$curl" "$src"
    mkdir -p "$src"
    (cd "$src" && apt-get "${apt_private[@]}" source -qq "curl=$curl_version" >/dev/null)
    dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'curl-*' | head -n1)
    (cd "$dir" && nice -n 10 ./configure --host=$triplet --prefix="$curl" \
        CC="ccache $triplet-gcc-posix" --disable-dependency-tracking --enable-shared --disable-static \
        "${curl_options[@]}" >"$src/configure.log" 2>&1) || { tail -n 30 "$src/configure.log" >&2; exit 1; }
    nice -n 10 make -C "$dir/lib" -j"$(nproc)" >"$src/make.log" 2>&1 ||
        { tail -n 30 "$src/make.log" >&2; exit 1; }
    mkdir -p "$curl/bin" "$curl/include/curl"
    cp "$dir"/lib/.libs/libcurl-*.dll "$curl/bin/"
    cp "$dir"/include/curl/*.h "$curl/include/curl/"
    rm -rf "$src"
    touch "$curl/.done"
fi

# SQLite: the one-file amalgamation, made from the source package by its own Makefile (tclsh
# runs its tools), built into sqlite3.dll. A DLL beside the programs rather than linked in:
# the program loads it only when it reads a browser's cookies, as on Linux, and an update of
# SQLite replaces one file.
sqlite_version=$(apt-cache "${apt_private[@]}" showsrc sqlite3 | sed -n 's/^Version: //p' | sort -V | tail -n1)
sqlite=$cache/sqlite-$sqlite_version-gcc-$gcc_version
if [ ! -f "$sqlite/.done" ]; then
    src=$cache/sqlite-source
    rm -rf "$sqlite" "$src"
    mkdir -p "$src"
    (cd "$src" && apt-get "${apt_private[@]}" source -qq "sqlite3=$sqlite_version" >/dev/null)
    dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n1)
    (cd "$dir" && ./configure --disable-tcl >"$src/configure.log" 2>&1 &&
        nice -n 10 make sqlite3.c >"$src/make.log" 2>&1) ||
        { tail -n 30 "$src/configure.log" "$src/make.log" >&2; exit 1; }
    mkdir -p "$sqlite/bin" "$sqlite/include"
    # Threads as Windows has them, and the C run-time linked in: no DLL beside it but itself.
    nice -n 10 ccache $triplet-gcc-posix -O2 -shared -o "$sqlite/bin/sqlite3.dll" "$dir/sqlite3.c" \
        -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_API='__declspec(dllexport)' \
        -static-libgcc -s -Wl,--no-insert-timestamp
    cp "$dir/sqlite3.h" "$sqlite/include/"
    rm -rf "$src"
    touch "$sqlite/.done"
fi

echo "$gtest"
echo "$curl"
echo "$sqlite"
