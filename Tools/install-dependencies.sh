#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Quiet and
# idempotent: apt-get update runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential
  cmake
  ninja-build
  ccache
  git
  pkg-config
  clang
  libclang-rt-14-dev
  googletest
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libglm-dev
  libunwind-dev
  libdw-dev
  zlib1g-dev
  libpng-dev
  libdeflate-dev
  libssl-dev
  libenet-dev
  liblz4-dev
  liblzma-dev
  libsparsehash-dev
  rapidjson-dev
  libmono-2.0-dev
  mono-runtime-common
  libmono-corlib4.5-dll
  libmono-system4.0-cil
  libmono-system-core4.0-cil
  mono-mcs
  mono-runtime
  jq
  python3
  libmimalloc-dev
  libtbb-dev
  libglib2.0-dev
  locales
  mold
  libstb-dev
  libmeshoptimizer-dev
  flex
  bison
  libegl-dev
  libgl-dev
  libgles-dev
  libgl1-mesa-dri
  libegl-mesa0
  libx11-dev
  libxrandr-dev
  x11-utils
  libxcursor-dev
  libxfixes-dev
  xvfb
  xauth
  glslang-tools
  stress-ng
  xdotool
  libevdev-dev
  libudev-dev
  libxi-dev
  libglu1-mesa-dev
  libglew-dev
  libbullet-dev
  libjpeg62-turbo-dev
  libasound2-dev
  sox
  libbox2d-dev
  libbox2d2
  dpkg-dev
  patch
  libfreetype-dev
  fonts-dejavu-core
  libogg-dev
  libvorbis-dev
  libsndfile1-dev
  clang-format-14
  clang-format
  libtheora-dev
  librecast-dev
  libcurl4-openssl-dev
  # The transport's web socket host.
  libwebsockets-dev
  ca-certificates
  openssl
  libvkd3d-dev
  libvkd3d-utils1
  vkd3d-compiler
  spirv-tools
  libvulkan-dev
  mesa-vulkan-drivers
  vulkan-validationlayers
  # ASTC texture blocks decode (and the tests encode them) through this.
  libastcenc-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

# The tests check that numbers keep "." under a region that writes ",".
ensure_test_locale() {
  if command -v localedef >/dev/null && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
}

# The 2D physics module builds a patched Box2D from Debian's own source of
# the one version the patches fit (Compat/Box2D); configure checks it. The
# source twin of the main entry is enabled for that, in a file of its own.
BOX2D_SOURCE_VERSION="2.4.1-3"
BOX2D_SOURCE_ROOT="${QUELT_BOX2D_SOURCE_ROOT:-/var/cache/quelt/box2d}"
fetch_box2d_source() {
  if [ -f "$BOX2D_SOURCE_ROOT/$BOX2D_SOURCE_VERSION/include/box2d/box2d.h" ]; then
    return
  fi
  local src_list=/etc/apt/sources.list.d/quelt-debian-src.sources work
  if [ ! -f "$src_list" ]; then
    printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm" \
      "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" | $SUDO tee "$src_list" >/dev/null
  fi
  $SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
  work="$(mktemp -d)"
  (cd "$work" && apt-get source -qq --download-only "box2d=$BOX2D_SOURCE_VERSION" >/dev/null 2>&1 &&
    dpkg-source -x --no-check ./*.dsc src >/dev/null)
  $SUDO mkdir -p "$BOX2D_SOURCE_ROOT"
  $SUDO rm -rf "$BOX2D_SOURCE_ROOT/$BOX2D_SOURCE_VERSION"
  $SUDO mv "$work/src" "$BOX2D_SOURCE_ROOT/$BOX2D_SOURCE_VERSION"
  rm -rf "$work"
}

if [ ${#missing[@]} -eq 0 ]; then
  ensure_test_locale
  fetch_box2d_source
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
ensure_test_locale
fetch_box2d_source
