#!/usr/bin/env bash
unset LD_LIBRARY_PATH LD_PRELOAD STEAM_RUNTIME WINEDLLPATH
if command -v steam-runtime-launch-client >/dev/null 2>&1 && steam-runtime-launch-client --alongside-steam --host -- true >/dev/null 2>&1; then
  if [ -x /usr/bin/dolphin ]; then exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/dolphin '/home/deck/Games/It'\''s here'; fi
  exec steam-runtime-launch-client --alongside-steam --host -- /usr/bin/xdg-open '/home/deck/Games/It'\''s here'
fi
if command -v dolphin >/dev/null 2>&1; then exec dolphin '/home/deck/Games/It'\''s here'; fi
exec xdg-open '/home/deck/Games/It'\''s here'
