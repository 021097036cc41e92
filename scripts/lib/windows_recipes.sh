# Sourced by scripts/deps_windows, not run: how each library of cmake/windows-libraries.lock is
# configured and built. The prefix's name hashes this file with the lock and the toolchain file, so
# any change here builds a new set; where the sources come from is the driver's business and
# changes nothing built.
# Uses: $host, $prefix, $work, $toolchain, $jobs, and PKG_CONFIG_LIBDIR set to the prefix.

export CFLAGS="-O2" CXXFLAGS="-O2"

cmake_build() {
  local src=$1 name=$2; shift 2
  cmake -S "$src" -B "$work/build/$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" "$@"
  cmake --build "$work/build/$name" -j "$jobs"
  cmake --install "$work/build/$name"
}

meson_build() {
  local src=$1 name=$2; shift 2
  # buildtype plain: release types add _FORTIFY_SOURCE, whose __*_chk helpers Debian's mingw-w64
  # runtime does not provide without libssp.
  python3 "$meson_py" setup "$work/build/$name" "$src" --cross-file "$work/cross.ini" \
    --prefix "$prefix" --libdir lib --buildtype plain --default-library static \
    -Dc_args=-O2 -Dcpp_args=-O2 --wrap-mode nodownload "$@"
  python3 "$meson_py" compile -C "$work/build/$name" -j "$jobs"
  python3 "$meson_py" install -C "$work/build/$name" --quiet
}

build_zlib() {
  cp /usr/$host/include/zlib.h /usr/$host/include/zconf.h "$prefix/include/"
  cp /usr/$host/lib/libz.a "$prefix/lib/"
  cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library (Debian's libz-mingw-w64-dev)
Version: $(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' /usr/$host/include/zlib.h)
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

build_meson() {
  meson_py="$1/meson.py"
  cat >"$work/cross.ini" <<EOF
[binaries]
c = '$host-gcc-posix'
cpp = '$host-g++-posix'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkg-config = 'pkg-config'

[properties]
pkg_config_libdir = ['$prefix/lib/pkgconfig']
needs_exe_wrapper = true

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
}

build_libpng() {
  cmake_build "$1" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_TOOLS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_FRAMEWORK=OFF
}

build_freetype() {
  # HarfBuzz is built on top of FreeType, so FreeType's own auto-hinter goes without it.
  cmake_build "$1" freetype -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON
}

build_harfbuzz() {
  # One translation unit: each of HarfBuzz's sources parses the same large template headers, so
  # compiled one by one it takes about twelve minutes of a core, and as one unit under a minute.
  meson_build "$1" harfbuzz -Dunity=on -Dunity_size=10000 -Dfreetype=enabled -Dglib=disabled -Dgobject=disabled -Dcairo=disabled \
    -Dchafa=disabled -Dicu=disabled -Dpng=disabled -Dzlib=disabled -Draster=disabled -Dvector=disabled \
    -Dgpu=disabled -Dgpu_demo=disabled -Dsubset=disabled -Dtests=disabled -Dintrospection=disabled \
    -Ddocs=disabled -Dutilities=disabled -Dbenchmark=disabled
}

build_pixman() {
  meson_build "$1" pixman -Dtests=disabled -Ddemos=disabled -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled
}

build_cairo() {
  meson_build "$1" cairo -Dfreetype=enabled -Dfontconfig=disabled -Dpng=enabled -Dzlib=enabled \
    -Ddwrite=disabled -Dquartz=disabled -Dxcb=disabled -Dxlib=disabled -Dglib=disabled -Dtests=disabled \
    -Dspectre=disabled -Dsymbol-lookup=disabled -Dgtk_doc=false
  # Static cairo must be told so at every include, or its declarations ask for DLL imports.
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DCAIRO_WIN32_STATIC_BUILD/' "$prefix/lib/pkgconfig/cairo.pc"
}

build_openssl() {
  (cd "$1" &&
    ./Configure mingw64 no-shared no-tests no-apps no-docs no-module --cross-compile-prefix=$host- \
      --prefix="$prefix" --libdir=lib -O2 &&
    make -j "$jobs" build_libs &&
    make install_dev)
}

build_curl() {
  cmake_build "$1" curl -DBUILD_STATIC_LIBS=ON -DBUILD_CURL_EXE=OFF -DCURL_USE_OPENSSL=ON \
    -DCURL_USE_SCHANNEL=OFF -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_DISABLE_LDAPS=ON -DENABLE_CURL_MANUAL=OFF -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF \
    -DBUILD_EXAMPLES=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
}

build_libjpeg-turbo() {
  cmake_build "$1" libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_SIMD=ON \
    -DWITH_TOOLS=OFF -DWITH_TESTS=OFF -DCMAKE_ASM_NASM_COMPILER=nasm
}

build_libwebp() {
  cmake_build "$1" libwebp -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_FUZZTEST=OFF
}

build_libdeflate() {
  cmake_build "$1" libdeflate -DLIBDEFLATE_BUILD_SHARED_LIB=OFF -DLIBDEFLATE_BUILD_STATIC_LIB=ON \
    -DLIBDEFLATE_BUILD_GZIP=OFF
}

build_simdjson() {
  # The single header the install step copies is generated, and too large to be in the archive.
  (cd "$1/singleheader" &&
    AMALGAMATE_SOURCE_PATH="$1/src" AMALGAMATE_INPUT_PATH="$1/include" AMALGAMATE_OUTPUT_PATH="$1/singleheader" \
      python3 amalgamate.py >/dev/null)
  cmake_build "$1" simdjson -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=ON
}

build_libzip() {
  # Windows' own cryptography serves the (unused) encryption support; no other compressor.
  cmake_build "$1" libzip -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_OSSFUZZ=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_SDL2() {
  cmake_build "$1" SDL2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
}

build_googletest() {
  cmake_build "$1" googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}
