#!/usr/bin/env bash
exec > '/home/deck/Lumaro/linux/last_appimage.log' 2>&1
echo "[Lumaro] Launching AppImage: "'/opt/apps/Emu.AppImage'
if [ ! -f '/opt/apps/Emu.AppImage' ]; then
  echo "ERROR: File not found: "'/opt/apps/Emu.AppImage'
  exit 127
fi
unset LD_LIBRARY_PATH LD_PRELOAD STEAM_RUNTIME WINEDLLPATH WINEPREFIX WINEESYNC WINEFSYNC
export MANGOHUD=1
export 'DXVK_HUD'='fps'
cd '/opt/apps' || true
chmod +x '/opt/apps/Emu.AppImage' 2>/dev/null || true
export APPIMAGE_EXTRACT_AND_RUN=1
if command -v steam-runtime-launch-client >/dev/null 2>&1 && steam-runtime-launch-client --alongside-steam --host -- true >/dev/null 2>&1; then
  echo "[Lumaro] Using steam-runtime-launch-client --host"
  exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/env -u LD_LIBRARY_PATH -u LD_PRELOAD APPIMAGE_EXTRACT_AND_RUN="${APPIMAGE_EXTRACT_AND_RUN:-1}" '/opt/apps/Emu.AppImage'
fi
if command -v flatpak-spawn >/dev/null 2>&1 && flatpak-spawn --host true >/dev/null 2>&1; then
  echo "[Lumaro] Using flatpak-spawn --host"
  exec flatpak-spawn --host /usr/bin/env -u LD_LIBRARY_PATH -u LD_PRELOAD APPIMAGE_EXTRACT_AND_RUN="${APPIMAGE_EXTRACT_AND_RUN:-1}" '/opt/apps/Emu.AppImage'
fi
run_app() {
  if command -v gamemoderun >/dev/null 2>&1; then
    gamemoderun '/opt/apps/Emu.AppImage'
    return $?
  fi
  '/opt/apps/Emu.AppImage'
}
START_SECONDS=$SECONDS
run_app
RC=$?
if [ $RC -ne 0 ] && [ "${APPIMAGE_EXTRACT_AND_RUN:-0}" != "1" ] && [ $((SECONDS - START_SECONDS)) -lt 5 ]; then
  echo "[Lumaro] Direct launch failed (exit $RC), retrying with APPIMAGE_EXTRACT_AND_RUN=1..."
  export APPIMAGE_EXTRACT_AND_RUN=1
  run_app
  RC=$?
fi
echo "[Lumaro] Exited with code $RC"
exit $RC
