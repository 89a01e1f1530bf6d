// Cheap change signature of the games folder, the custom games folders and
// "Apps", recomputed by the folder watch every few seconds; a changed value
// means "rescan". Reads directory listings only, never file contents.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "library/records.h"

namespace ql {

// 64-bit FNV-1a over the sorted names of each group. Equal folder contents
// give equal values whatever the listing order. Callable from any thread
// (calls are serialised; the interface runs it on its tick worker). Once
// `stop` is requested it ends early with a value to drop; the next call
// still sees every change. A game folder being written (see write_gate.h)
// is neither watched nor listed until its write has ended.
uint64_t computeGamesDirSignature(const std::string& root, const LauncherConfig& config,
                                  std::stop_token stop = {});

// Closes the watch the signature keeps on a game folder, before that folder
// is removed (an open watch keeps a removed folder's name taken).
void closeGamesDirWatchOn(const std::string& folderPath);

}  // namespace ql
