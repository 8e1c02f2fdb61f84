#!/usr/bin/env bash
# The Linux packages of this build tree. The .deb: its control fields, an install with dpkg into a private root,
# and the installed command printing the version. The .run: installs into a temporary prefix without questions,
# into ~/.local by default, and a second run replaces the first.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name" >&2
  fi
}

version=$(sed -n 's/^QM_PRODUCT_VERSION:STRING=//p' "$build/CMakeCache.txt")
expected="Quillmar Mail $version"

# .deb
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/deb/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
check "deb is named quillmar-mail" test "$(dpkg-deb -f "$deb" Package)" = quillmar-mail
check "deb carries the product version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
for lib in libqt6widgets6 libqt6dbus6 libqt6network6 libqcoro6core0 libqt6keychain1 libicu72; do
  check "deb depends on $lib" grep -q "$lib" <<<"$depends"
done
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# Its only maintainer script runs ldconfig, harmless on the host.
check "dpkg installs the deb" dpkg --root="$root" --log=/dev/null --force-depends --force-not-root \
  --force-script-chrootless -i "$deb"
check "deb command prints the version" test "$("$root/usr/bin/quillmar-mail" --version)" = "$expected"
check "deb has the tray icon in data" test -f "$root/usr/lib/quillmar-mail/data/branding/tray_icon.ico"
check "deb has the desktop entry" grep -q '^Exec=quillmar-mail %u$' "$root/usr/share/applications/quillmar-mail.desktop"
check "deb entry opens mailto links" grep -qx 'MimeType=x-scheme-handler/mailto;' \
  "$root/usr/share/applications/quillmar-mail.desktop"
check "deb has the icons" test -f "$root/usr/share/icons/hicolor/256x256/apps/quillmar-mail.png"

# .run
run=$("$source/packaging/linux/make-run.sh" "$build" "$work/run")
check ".run is named for the updater" test "$(basename "$run")" = "QuillmarMail-Setup-$version.run"
home="$work/home"
mkdir -p "$home"
for attempt in first second; do
  check ".run installs into a prefix ($attempt)" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$run" --prefix "$work/prefix" </dev/null >/dev/null
  check ".run command prints the version ($attempt)" test "$("$work/prefix/bin/quillmar-mail" --version)" = "$expected"
done
check ".run leaves no old copy" test ! -e "$work/prefix/lib/quillmar-mail.old" -a ! -e "$work/prefix/lib/quillmar-mail.new"
check ".run desktop entry names the installed program" \
  grep -qxF "Exec=$work/prefix/lib/quillmar-mail/quillmar_mail %u" "$work/prefix/share/applications/quillmar-mail.desktop"
check ".run entry opens mailto links" grep -qx 'MimeType=x-scheme-handler/mailto;' \
  "$work/prefix/share/applications/quillmar-mail.desktop"
spaced="$work/with blanks"
check ".run quotes a path with blanks" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$run" --prefix "$spaced" </dev/null >/dev/null
check ".run entry keeps the quoted path one word" \
  grep -qxF "Exec=\"$spaced/lib/quillmar-mail/quillmar_mail\" %u" "$spaced/share/applications/quillmar-mail.desktop"
check ".run installs per user by default" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$run" </dev/null >/dev/null
check ".run default is ~/.local" test "$("$home/.local/bin/quillmar-mail" --version)" = "$expected"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
