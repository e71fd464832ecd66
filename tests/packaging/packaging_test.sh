#!/usr/bin/env bash
# Consumer tests of the installed SDK.
# Usage: packaging_test.sh STEP BUILD_DIR WORK_DIR VERSION [WITH_MODULE 0|1]
#   install      cmake --install BUILD_DIR into WORK_DIR/prefix (shared by the steps below)
#   find_package the consumer project configured with find_package against the prefix
#   pkg_config   the same program built with `pkg-config --cflags --libs rskavi`
#   flat_c       a C program on the flat interface's header
#   python       import libpy3kaviheron and the rskavi package from the prefix (skipped, 77, when not installed)
#   deb          the .deb made by CPack, unpacked with dpkg -x, files checked where the
#                package config points, the consumer built against the unpacked tree
set -euo pipefail
step=$1 build=$2 work=$3 version=$4 with_module=${5:-0}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix
export CMAKE_C_COMPILER_LAUNCHER= CMAKE_CXX_COMPILER_LAUNCHER=
command -v ccache >/dev/null && export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache

fail() { echo "packaging_test $step: $*" >&2; exit 1; }
need() { for f in "$@"; do [ -e "$f" ] || fail "missing $f"; done; }

# Builds and runs the consumer project against an installed tree ($1).
consumer_against() {
  local root=$1 out=$2
  rm -rf "$out"
  cmake -S "$here/consumer" -B "$out" -DCMAKE_PREFIX_PATH="$root" -DCMAKE_BUILD_TYPE=Release >"$out.log" 2>&1 ||
    { cat "$out.log"; fail "configure against $root failed"; }
  cmake --build "$out" >>"$out.log" 2>&1 || { cat "$out.log"; fail "build against $root failed"; }
  "$out/consumer" "$version"
  "$out/flat_consumer"
  "$out/flat_form_consumer"
}

pydir() { echo "$1/lib/python3/dist-packages"; }

case "$step" in
  install)
    rm -rf "$work"
    mkdir -p "$work"
    cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install failed"
    need "$prefix/lib/librskavi.so" "$prefix/lib/librskavi.so.1" "$prefix/lib/librskavi.so.$version" \
      "$prefix/include/rskavi/ServiceInterface.h" "$prefix/lib/cmake/rskavi/rskaviConfig.cmake" \
      "$prefix/lib/cmake/rskavi/rskaviConfigVersion.cmake" "$prefix/lib/pkgconfig/rskavi.pc" \
      "$prefix/bin/kavi-sim" "$prefix/share/rskavi/config/tracelog.properties" \
      "$prefix/share/rskavi/config/robot_error_info.conf"
    soname=$(objdump -p "$prefix/lib/librskavi.so.$version" | awk '/SONAME/ {print $2}')
    [ "$soname" = "librskavi.so.1" ] || fail "SONAME is '$soname'"
    # Only public headers are installed.
    if ls "$prefix/include/rskavi" | grep -E 'internal|\.pb\.h|Services?\.h$' | grep -v '^ServiceInterface.h$'; then
      fail "internal header installed"
    fi
    ;;
  find_package)
    consumer_against "$prefix" "$work/find_package"
    ;;
  pkg_config)
    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
    flags=$(pkg-config --cflags --libs rskavi) || fail "pkg-config does not know rskavi"
    [ "$(pkg-config --modversion rskavi)" = "$version" ] || fail "pkg-config version"
    # shellcheck disable=SC2086
    g++ -std=c++17 -Wall -Werror "$here/consumer/consumer.cpp" -o "$work/pc_consumer" $flags \
      -Wl,-rpath,"$prefix/lib" || fail "build with pkg-config flags failed"
    "$work/pc_consumer" "$version"
    ;;
  flat_c)
    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
    # shellcheck disable=SC2046
    gcc -std=c11 -Wall -Wextra -Werror "$here/consumer/flat_consumer.c" -o "$work/flat_c" \
      $(pkg-config --cflags --libs rskavi) -Wl,-rpath,"$prefix/lib" || fail "C build failed"
    "$work/flat_c"
    ;;
  python)
    dir=$(pydir "$prefix")
    [ -e "$dir/libpy3kaviheron.so" ] || { echo "Python module not installed: skipped"; exit 77; }
    need "$dir/libpy3kaviheron.pyi"
    # From a folder outside the build tree, so only the installed module can be found.
    (cd "$work" && PYTHONPATH=$dir /usr/bin/python3 -c \
      'import libpy3kaviheron, os; print("imported", os.path.relpath(libpy3kaviheron.__file__))')
    # The rskavi package beside it: its extension finds the installed library.
    need "$dir/rskavi/__init__.py" "$dir/rskavi/py.typed"
    (cd "$work" && PYTHONPATH=$dir /usr/bin/python3 -c \
      'import rskavi, os; print("imported", os.path.relpath(rskavi.__file__), rskavi.fk([0.0] * 6))') ||
      fail "the installed rskavi package does not import"
    ;;
  deb)
    out=$work/deb root=$work/root
    rm -rf "$out" "$root"
    mkdir -p "$out"
    (cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1) ||
      { cat "$out/cpack.log"; fail "cpack failed"; }
    deb=$out/rskavi_${version}_amd64.deb
    need "$deb"
    depends=$(dpkg-deb -f "$deb" Depends)
    for d in protobuf log4cplus libconfig python3; do
      [[ "$depends" == *"$d"* ]] || fail "Depends '$depends' lacks $d"
    done
    for d in ${depends//,/ }; do
      dpkg-query -W "$d" >/dev/null 2>&1 || fail "dependency $d is not a package of this system"
    done
    # The view of kavi-sim --http loads three.js from Debian's package.
    [[ ",${depends// /}," == *",libjs-three,"* ]] || fail "Depends '$depends' lacks libjs-three"
    dpkg -x "$deb" "$root"
    # Every shared library a packaged program or library loads comes from a
    # package in Depends (the C and C++ runtimes are on every system).
    while IFS= read -r elf; do
      for lib in $(objdump -p "$elf" | awk '/NEEDED/ {print $2}'); do
        case "$lib" in
          librskavi.so.*|libc.so.*|libm.so.*|ld-linux-*|libstdc++.so.*|libgcc_s.so.*) continue ;;
        esac
        path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ && !p {print $NF; p = 1}')
        [ -n "$path" ] || fail "${elf#"$root"} needs $lib, which this system does not have"
        real=$(readlink -f "$path") owner=""
        # dpkg knows a file by the path its package ships it under (/lib or /usr/lib).
        for p in "$path" "$real" "${real#/usr}"; do
          owner=$(dpkg -S "$p" 2>/dev/null | awk -F: 'NR == 1 {print $1}') && [ -n "$owner" ] && break
        done
        [ -n "$owner" ] || fail "no package owns $path"
        [[ ",${depends// /}," == *",$owner,"* ]] ||
          fail "${elf#"$root"} needs $lib from $owner, which Depends '$depends' lacks"
      done
    done < <(find "$root" -type f \( -name '*.so*' -o -path '*/bin/*' \) -exec sh -c \
      'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
    # Everything under /usr, nothing elsewhere.
    others=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
    [ -z "$others" ] || fail "files outside /usr: $others"
    usr=$root/usr
    need "$usr/lib/librskavi.so.1" "$usr/include/rskavi/ServiceInterface.h" \
      "$usr/lib/pkgconfig/rskavi.pc" "$usr/bin/kavi-sim" "$usr/share/rskavi/config/tracelog.properties"
    if [ "$with_module" = 1 ]; then
      need "$(pydir "$usr")/libpy3kaviheron.so" "$(pydir "$usr")/rskavi/_ext.so" \
        "$(pydir "$usr")/rskavi/robot.py"
    fi
    "$usr/bin/kavi-sim" --help >/dev/null || fail "packaged kavi-sim does not run"
    # The package config's paths resolve inside the unpacked tree.
    consumer_against "$usr" "$work/deb_consumer"
    ;;
  *) fail "unknown step" ;;
esac
