// Folders and web pages the screens hand to the desktop, checked first: a
// folder must exist (a file opens its parent folder), a link must be http(s).
#pragma once

#include <functional>
#include <string>

namespace ql {

class QuillonApp;

// The folder to show for a path: the path when it is a folder, its parent
// when it names a file whose parent exists; empty when neither exists.
std::string folderToOpen(const std::string& path);

// Opens the folder of folderToOpen, else pushes the amber notification
// "Folder not found: " + path. True when something was opened.
bool openFolderOrNotify(QuillonApp& app, const std::string& path);

// Opens an http:// or https:// address; any other text is refused.
bool openWebLink(const std::string& url);

// Tests catch what would reach the desktop; an empty function restores it.
void setDesktopOpenerForTests(std::function<void(const std::string&)> opener);

}  // namespace ql
