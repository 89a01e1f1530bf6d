// The FSR / DLSS tab's file actions, callable without drawing (the
// controller file browser finishes its pick through the import flow too).
#pragma once

#include <string>

namespace ql {

class QuillonApp;
struct GameEntry;

// Imports a picked DLL, folder or archive into Upscalers/ and installs it
// into the entry's game folder; an install that fails after the import keeps
// the pack selected and says so in amber.
void importAndInstallUpscalerPack(QuillonApp& app, GameEntry& entry, const std::string& path);

// Installs the entry's selected pack into its game folder.
void applySelectedUpscalerPack(QuillonApp& app, GameEntry& entry);

// Puts the game's own upscaler files back.
void restoreOriginalUpscalers(QuillonApp& app);

}  // namespace ql
