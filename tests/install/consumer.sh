#!/usr/bin/env bash
# Plays a user's project against this build: installs it into a prefix, or builds the README's example
# against the installed package (find_package, pkg-config) or the embedded source tree (add_subdirectory),
# then runs the example. Settings come from the environment (see CMakeLists.txt beside this file).
set -euo pipefail
way=$1
prefix=$WORK/prefix
folder=$WORK/$way
here=$(cd "$(dirname "$0")" && pwd)

configure_and_run() {
  local source=$1
  shift
  rm -rf "$folder"
  "$CMAKE" -S "$source" -B "$folder" -G "$GENERATOR" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
    -DEXAMPLE="$EXAMPLE" "$@"
  "$CMAKE" --build "$folder" --parallel 6
  "$folder/readme_example"
}

case $way in
  install)
    rm -rf "$prefix"
    "$CMAKE" --install "$BUILD" --prefix "$prefix"
    library=$(find "$prefix" -name 'libgravure.so.*.*')
    soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = libgravure.so.4 ] || { echo "SONAME is '$soname', not libgravure.so.4"; exit 1; }
    ;;
  find-package)
    configure_and_run "$here/find_package" -DCMAKE_PREFIX_PATH="$prefix"
    found=$(sed -n 's/^gravure_DIR:PATH=//p' "$folder/CMakeCache.txt")
    case $found in "$prefix"/*) ;; *) echo "found gravure in '$found', not in $prefix"; exit 1 ;; esac
    ;;
  pkg-config)
    rm -rf "$folder" && mkdir -p "$folder"
    export PKG_CONFIG_LIBDIR
    PKG_CONFIG_LIBDIR=$(dirname "$(find "$prefix" -name gravure.pc)")
    [ "$(pkg-config --modversion gravure)" = 4.10 ]
    read -r -a cflags <<<"$(pkg-config --cflags gravure)"
    read -r -a libs <<<"$(pkg-config --libs gravure)"
    rpath=-Wl,-rpath,$(pkg-config --variable=libdir gravure)
    read -r -a flags <<<"$FLAGS"
    warnings=(-Wall -Wextra -pedantic-errors -Werror)
    "$CC" -std=c99 "${warnings[@]}" "${flags[@]}" "${cflags[@]}" "$EXAMPLE" -o "$folder/c99" "${libs[@]}" "$rpath"
    "$CXX" -std=c++20 "${warnings[@]}" "${flags[@]}" "${cflags[@]}" -x c++ "$EXAMPLE" -x none -o "$folder/cxx" \
      "${libs[@]}" "$rpath"
    "$folder/c99"
    "$folder/cxx"
    ;;
  subdirectory)
    configure_and_run "$here/subdirectory" -DGRAVURE_SOURCE="$SOURCE"
    ;;
  *)
    echo "unknown way: $way"
    exit 1
    ;;
esac
