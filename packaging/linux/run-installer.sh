#!/bin/sh
# Quillmar Mail @VERSION@ for the current user: installs without questions, replacing an installed version.
#   --prefix DIR   install under DIR instead of ~/.local
#   --no-start     do not start the client afterwards
# The updater starts it with no arguments once it has downloaded it; the client then quits.
set -eu

prefix="$HOME/.local"
start=1
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --prefix=*) prefix="${1#--prefix=}"; shift ;;
    --no-start) start=0; shift ;;
    *) echo "quillmar-mail installer: unknown argument $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-mail-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
line=$(awk '/^__PAYLOAD_BELOW__$/ { print NR + 1; exit }' "$0")
tail -n "+$line" "$0" | tar -xzf - -C "$work"

app="$prefix/lib/quillmar-mail"
mkdir -p "$prefix/lib" "$prefix/bin" "$prefix/share/applications" "$prefix/share/icons"

# Clients running from the old copy: waited for before the new one starts.
running=""
for exe in /proc/[0-9]*/exe; do
  target=$(readlink "$exe" 2>/dev/null) || continue
  case "$target" in "$app/quillmar_mail"*) pid=${exe#/proc/}; running="$running ${pid%/exe}" ;; esac
done

# The new copy takes the old one's place by renames: a running client keeps its open files.
rm -rf "$app.new" "$app.old"
mv "$work/app" "$app.new"
[ -d "$app" ] && mv "$app" "$app.old"
mv "$app.new" "$app"
rm -rf "$app.old"

ln -sfn "$app/quillmar_mail" "$prefix/bin/quillmar-mail"
# %u: a mailto link the system hands over. A path without blanks or quotes stays unquoted: xdg-mime reads the
# first word of Exec as the program when it looks for the mail program.
case "$app" in
  *[!A-Za-z0-9/._+-]*) exec_line="Exec=\"$app/quillmar_mail\" %u" ;;
  *) exec_line="Exec=$app/quillmar_mail %u" ;;
esac
sed "s|^Exec=.*|$exec_line|" "$work/quillmar-mail.desktop" >"$prefix/share/applications/quillmar-mail.desktop"
# The list of programs by link kind, where the tool is there.
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$prefix/share/applications" 2>/dev/null || true
fi
cp -R "$work/icons/." "$prefix/share/icons/"

echo "Quillmar Mail @VERSION@ installed in $app"

if [ "$start" = 1 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  for _ in $(seq 1 120); do
    alive=""
    for pid in $running; do [ -d "/proc/$pid" ] && alive=1; done
    [ -z "$alive" ] && break
    sleep 0.5
  done
  nohup "$app/quillmar_mail" --minimized >/dev/null 2>&1 &
fi
exit 0
__PAYLOAD_BELOW__
