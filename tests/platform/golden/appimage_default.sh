#!/usr/bin/env bash
exec > '/home/deck/Lumaro/linux/last_appimage.log' 2>&1
echo "[Lumaro] Launching AppImage: "'/home/deck/Apps/Tom'\''s Game.AppImage'
if [ ! -f '/home/deck/Apps/Tom'\''s Game.AppImage' ]; then
  echo "ERROR: File not found: "'/home/deck/Apps/Tom'\''s Game.AppImage'
  exit 127
fi
unset LD_LIBRARY_PATH LD_PRELOAD STEAM_RUNTIME WINEDLLPATH WINEPREFIX WINEESYNC WINEFSYNC
cd '/home/deck/Apps' || true
chmod +x '/home/deck/Apps/Tom'\''s Game.AppImage' 2>/dev/null || true
if [ ! -e /dev/fuse ] || ! (ldconfig -p 2>/dev/null | grep -q 'libfuse\.so\.2' || [ -e /usr/lib/libfuse.so.2 ] || [ -e /usr/lib64/libfuse.so.2 ] || [ -e /usr/lib/x86_64-linux-gnu/libfuse.so.2 ]); then
  echo "[Lumaro] libfuse.so.2 or /dev/fuse unavailable — using APPIMAGE_EXTRACT_AND_RUN=1"
  export APPIMAGE_EXTRACT_AND_RUN=1
fi
if command -v steam-runtime-launch-client >/dev/null 2>&1 && steam-runtime-launch-client --alongside-steam --host -- true >/dev/null 2>&1; then
  echo "[Lumaro] Using steam-runtime-launch-client --host"
  exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/env -u LD_LIBRARY_PATH -u LD_PRELOAD APPIMAGE_EXTRACT_AND_RUN="${APPIMAGE_EXTRACT_AND_RUN:-1}" '/home/deck/Apps/Tom'\''s Game.AppImage' --windowed
fi
if command -v flatpak-spawn >/dev/null 2>&1 && flatpak-spawn --host true >/dev/null 2>&1; then
  echo "[Lumaro] Using flatpak-spawn --host"
  exec flatpak-spawn --host /usr/bin/env -u LD_LIBRARY_PATH -u LD_PRELOAD APPIMAGE_EXTRACT_AND_RUN="${APPIMAGE_EXTRACT_AND_RUN:-1}" '/home/deck/Apps/Tom'\''s Game.AppImage' --windowed
fi
run_app() {
  '/home/deck/Apps/Tom'\''s Game.AppImage' --windowed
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
