# Shared by scripts/test, scripts/demo and scripts/bench: system packages, configure, build.
set -eu

DAXO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DAXO_JOBS=${DAXO_JOBS:-$(nproc)}

# The one list of packages is the README's: the indented lines after its packages marker.
DAXO_PACKAGES=$(sed -n '/^<!-- packages:/,/^[^ ]/{/^    /p}' "$DAXO_ROOT/README.md")
if [ -z "$DAXO_PACKAGES" ]; then
  echo "scripts: no package list found in README.md" >&2
  exit 1
fi

# Installs what is missing, with one apt-get update at most.
daxo_install_packages() {
  local missing="" p
  for p in $DAXO_PACKAGES "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "Missing packages:$missing (run as root to install them)" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends $missing
}

# daxo_build <build dir> [cmake options...]
daxo_build() {
  local dir=$1; shift
  cmake -S "$DAXO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$DAXO_JOBS"
}

# Every C++ source and header of ours against .clang-format; the build folders are not ours.
daxo_check_format() {
  (cd "$DAXO_ROOT" &&
    find framework model app tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run -Werror)
}
