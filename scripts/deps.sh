#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when missing.
# Usage: scripts/deps.sh [build|bench|package|web|test]
set -euo pipefail

build_packages=(cmake make g++ pkg-config libpng-dev zlib1g-dev libsdl2-dev)
package_packages=(dpkg-dev file)
# The benchmarks check screens with libvterm and run ncursesw beside the
# renderer (xterm-direct is in ncurses-term); the test command builds them.
# The window's bench runs it under an Xvfb.
bench_packages=(libvterm-dev libncurses-dev ncurses-term xvfb xauth)
# The web page: emscripten (with node); its browser tests also need npm (for
# playwright-core and puppeteer-core) and the three engines: Chromium, Firefox
# ESR and WebKitGTK (its MiniBrowser and WebKitWebDriver, on an Xvfb).
web_packages=(emscripten nodejs)
browser_packages=(chromium firefox-esr libwebkit2gtk-4.1-0 gir1.2-webkit2-4.1 webkit2gtk-driver)
# The package check: lintian, and hardening-check (in devscripts); the
# portable builds of the terminal program: musl. The service's tests log
# applicants in through an sshd of their own. The door's tests hold its telnet
# to libtelnet's, run a real telnet client behind systemd-socket-activate, and
# check the telnet units with systemd-analyze.
# The window's tests run it on a desktop of their own: Xvfb with openbox,
# driven and looked at with xdotool and xprop (x11-utils); its installed
# entry is checked with desktop-file-validate.
window_test_packages=(xvfb xauth openbox xdotool x11-utils desktop-file-utils)
test_packages=(console-setup-linux clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev tmux
  openssh-server openssh-client libtelnet-dev inetutils-telnet systemd "${window_test_packages[@]}" groff-base man-db
  lintian devscripts musl-tools "${package_packages[@]}" "${web_packages[@]}" "${browser_packages[@]}"
  "${bench_packages[@]}")

wanted=("${build_packages[@]}")
case "${1:-build}" in
  bench) wanted+=("${bench_packages[@]}") ;;
  package) wanted+=("${package_packages[@]}") ;;
  web) wanted+=("${web_packages[@]}") ;;
  test) wanted+=("${test_packages[@]}") ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm may come with a node of another origin than Debian's.
if [ "${1:-build}" = test ] && ! command -v npm >/dev/null; then missing+=(npm); fi
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "Please install these Debian packages as root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive

# apt-get, waiting while another apt or dpkg holds its lock (an upgrade that
# runs by itself, or another install): for up to five minutes, and saying so.
lock_wait_seconds=300
apt_get() {
  local errors start=$SECONDS told=
  errors=$(mktemp)
  until "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=10 "$@" 2>"$errors" >/dev/null; do
    if ! grep -Eq 'Could not get lock|Unable to lock|Unable to acquire' "$errors" ||
       [ $((SECONDS - start)) -ge $lock_wait_seconds ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return 1
    fi
    if [ -z "$told" ]; then
      echo "Another apt or dpkg is running; waiting for it to finish (up to $((lock_wait_seconds / 60)) minutes)" >&2
      told=1
    fi
    sleep 5
  done
  cat "$errors" >&2
  rm -f "$errors"
}
apt_get update -qq
apt_get install -y -qq "${missing[@]}"
