#!/usr/bin/env bash
# Makes QuillmarMail-Setup-<version>.run from a built tree: the installer script followed by a gzipped tar of
# the application folder, the .desktop entry and the icons.
#   packaging/linux/make-run.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

version=$(sed -n 's/^QM_PRODUCT_VERSION:STRING=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "make-run: no QM_PRODUCT_VERSION in $build" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/root" >/dev/null
mkdir -p "$stage/payload"
mv "$stage/root/lib/quillmar-mail" "$stage/payload/app"
cp "$stage/root/share/applications/quillmar-mail.desktop" "$stage/payload/"
cp -R "$stage/root/share/icons" "$stage/payload/icons"

run="$out/QuillmarMail-Setup-$version.run"
sed "s/@VERSION@/$version/g" "$here/run-installer.sh" >"$run"
tar -czf - -C "$stage/payload" . >>"$run"
chmod 755 "$run"
echo "$run"
