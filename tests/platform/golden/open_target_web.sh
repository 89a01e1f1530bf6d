#!/usr/bin/env bash
unset LD_LIBRARY_PATH LD_PRELOAD STEAM_RUNTIME WINEDLLPATH
if command -v steam-runtime-launch-client >/dev/null 2>&1 && steam-runtime-launch-client --alongside-steam --host -- true >/dev/null 2>&1; then
  exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/xdg-open 'https://example.invalid/search?q=it'\''s'
fi
if command -v flatpak-spawn >/dev/null 2>&1 && flatpak-spawn --host true >/dev/null 2>&1; then
  exec flatpak-spawn --host xdg-open 'https://example.invalid/search?q=it'\''s'
fi
for opener in xdg-open kde-open5 kde-open gio firefox firefox-esr chromium google-chrome brave; do
  if command -v "$opener" >/dev/null 2>&1; then
    if [ "$opener" = "gio" ]; then exec gio open 'https://example.invalid/search?q=it'\''s'; else exec "$opener" 'https://example.invalid/search?q=it'\''s'; fi
  fi
done
