#!/usr/bin/env bash
exec > '/home/deck/Lumaro/linux/last_appimage.log' 2>&1
echo "[Lumaro] Launching Flatpak: "'net.pcsx2.PCSX2'
unset LD_LIBRARY_PATH LD_PRELOAD STEAM_RUNTIME WINEDLLPATH WINEPREFIX WINEESYNC WINEFSYNC
export MANGOHUD=1
export 'A'='1'
export 'B'='two words'
export 'QUOTE'='it'\''s'
if command -v steam-runtime-launch-client >/dev/null 2>&1 && steam-runtime-launch-client --alongside-steam --host -- true >/dev/null 2>&1; then
  exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/env -u LD_LIBRARY_PATH -u LD_PRELOAD flatpak run 'net.pcsx2.PCSX2' -fullscreen -batch "/home/deck/ROMs/a b.iso" -novid
fi
if command -v flatpak-spawn >/dev/null 2>&1 && flatpak-spawn --host true >/dev/null 2>&1; then
  exec flatpak-spawn --host /usr/bin/env -u LD_LIBRARY_PATH -u LD_PRELOAD flatpak run 'net.pcsx2.PCSX2' -fullscreen -batch "/home/deck/ROMs/a b.iso" -novid
fi
if command -v gamemoderun >/dev/null 2>&1; then exec gamemoderun flatpak run 'net.pcsx2.PCSX2' -fullscreen -batch "/home/deck/ROMs/a b.iso" -novid; fi
exec flatpak run 'net.pcsx2.PCSX2' -fullscreen -batch "/home/deck/ROMs/a b.iso" -novid
