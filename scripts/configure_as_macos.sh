# shellcheck shell=sh
# Shared by the checks of the macOS build that run here (sourced, not run):
#
#   configure_as_macos SOURCE_FOLDER BUILD_FOLDER ICU_INCLUDE_FOLDER ZLIB_LIBRARY [CMAKE_ARGUMENT...]
#
# configures the project as CMake would on macOS for the macos preset's
# architecture (CMAKE_SYSTEM_NAME=Darwin, arm64, this machine's compilers, a
# stand-in for install_name_tool, which CMake asks for) into BUILD_FOLDER,
# nothing compiled; prints CMake's log and fails when it does not configure.
configure_as_macos() {
  source_folder=$1 build=$2 icu_include=$3 zlib=$4
  shift 4
  mkdir -p "$build/bin"
  printf '#!/bin/sh\nexit 0\n' >"$build/bin/install_name_tool"
  # This machine's compilers, without the -arch options that only Apple's
  # take (CMake's checks compile with them).
  for compiler in cc c++; do
    cat >"$build/bin/$compiler" <<EOF
#!/bin/sh
skip=
for argument; do
  shift
  if [ -n "\$skip" ]; then skip=; continue; fi
  if [ "\$argument" = -arch ]; then skip=1; continue; fi
  set -- "\$@" "\$argument"
done
exec /usr/bin/$compiler "\$@"
EOF
  done
  chmod +x "$build/bin/install_name_tool" "$build/bin/cc" "$build/bin/c++"
  if ! PATH="$build/bin:$PATH" cmake -S "$source_folder" -B "$build" -G Ninja \
    -DCMAKE_SYSTEM_NAME=Darwin -DCMAKE_OSX_SYSROOT=/ -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$build/bin/cc" -DCMAKE_CXX_COMPILER="$build/bin/c++" \
    -DCMAKE_OBJCXX_COMPILER="$build/bin/c++" -DCMAKE_OSX_ARCHITECTURES=arm64 \
    -DCMAKE_INSTALL_NAME_TOOL="$build/bin/install_name_tool" -DNM_UI_BACKEND=appkit \
    -DNM_BENCHMARKS=OFF -DNM_ICU_INCLUDE_DIR="$icu_include" -DZLIB_LIBRARY="$zlib" "$@" \
    >"$build/configure.log" 2>&1; then
    cat "$build/configure.log"
    echo "FAIL: the project does not configure for macOS"
    return 1
  fi
}
