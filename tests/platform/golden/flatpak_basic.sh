#!/usr/bin/env bash
exec > '/home/deck/Lumaro/linux/last_appimage.log' 2>&1
echo "[Lumaro] Launching Flatpak: "'org.example.Game'
unset LD_LIBRARY_PATH LD_PRELOAD STEAM_RUNTIME WINEDLLPATH WINEPREFIX WINEESYNC WINEFSYNC
if command -v steam-runtime-launch-client >/dev/null 2>&1 && steam-runtime-launch-client --alongside-steam --host -- true >/dev/null 2>&1; then
  exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/env -u LD_LIBRARY_PATH -u LD_PRELOAD flatpak run 'org.example.Game'
fi
if command -v flatpak-spawn >/dev/null 2>&1 && flatpak-spawn --host true >/dev/null 2>&1; then
  exec flatpak-spawn --host /usr/bin/env -u LD_LIBRARY_PATH -u LD_PRELOAD flatpak run 'org.example.Game'
fi
exec flatpak run 'org.example.Game'
