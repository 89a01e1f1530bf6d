/*
 * Builds inputs for the tools tests and reads results back independently of the code under test:
 * golden file paths, tree snapshots, set file times, hand-made ZIP archives and scripts run by the
 * host's Python. An archive is assembled in memory from little-endian fields and written in one
 * go. A Python run goes through a temporary folder: the script is written there, paths are
 * translated to Linux form, the process is started, and its answer is picked up from a file.
 * Failures come back as false or an empty string, so callers have to check them.
 */
#include "tools_test_util.h"

#include <windows.h>

#include <filesystem>

#include "platform/command_line.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "support/temp_dir.h"

namespace ql::test {

// Wine maps drive Z: to the host's root, so a source folder of /src and the name a.dll give
// Z:\src\golden\a.dll.
std::string toolsGolden(const std::string& name) {
    std::string p = std::string("Z:") + LUMARO_TEST_SOURCE_DIR + "/golden/" + name;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// Two snapshots compare with ==, since keys use '/' and the map is sorted. Folders get no key, so
// adding or removing an empty one does not show. A link is recorded as a marker and its target is
// not read.
std::map<std::string, std::string> snapshotTree(const std::string& dir) {
    std::map<std::string, std::string> out;
    WalkOptions opts;
    walkTreeNoFollow(dir, opts, [&](const FsEntry& e) {
        std::string rel = e.relPath;
        for (char& c : rel)
            if (c == '\\') c = '/';
        if (e.kind == FsEntryKind::File) out[rel] = readFile(e.path);
        if (e.kind == FsEntryKind::Link) out[rel] = "<link>";
        return WalkAction::Continue;
    });
    return out;
}

bool setFileTimeEpoch(const std::string& path, int64_t epoch) {
    // Backup semantics let this open folders as well as files. Only the right to write attributes
    // is requested, and sharing allows for others holding the file open.
    HANDLE h = CreateFileW(utf8ToWide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // FILETIME counts 100 ns steps from 1601, which lies 11644473600 seconds before 1970. Epoch 0
    // thus becomes 116444736000000000.
    ULONGLONG t = (ULONGLONG)(epoch + 11644473600LL) * 10000000ULL;
    FILETIME ft{(DWORD)(t & 0xffffffff), (DWORD)(t >> 32)};
    // The null arguments leave the creation and access times as they are.
    BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
    return ok != FALSE;
}

namespace {

uint32_t crc32(const std::string& data) {
    uint32_t c = 0xffffffffu;
    // Bytes are taken as unsigned; a signed char from 0x80 up would be sign-extended and disturb
    // the upper bits of c.
    for (unsigned char b : data) {
        c ^= b;
        // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Low byte first, whatever the host's byte order: 0x0314 is stored as 14 03.
void put16(std::string& s, uint16_t v) {
    s += (char)(v & 0xff);
    s += (char)(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, (uint16_t)(v & 0xffff));
    put16(s, (uint16_t)(v >> 16));
}

}  // namespace

bool writeZip(const std::string& path, const std::vector<ZipItem>& items) {
    std::string body, central;
    for (const ZipItem& it : items) {
        // Taken before the local header is appended, because the central directory must point at
        // that header's start. A first item named "a" with 5 data bytes fills 30 + 1 + 5 bytes, so
        // the second offset is 36.
        const uint32_t offset = (uint32_t)body.size();
        const uint32_t crc = crc32(it.data);
        body += "PK\x03\x04";
        put16(body, 10);  // version needed
        put16(body, 0);   // flags
        put16(body, 0);   // stored
        put16(body, 0);   // time
        put16(body, 0x21);  // date 1980-01-01
        put32(body, crc);
        put32(body, (uint32_t)it.data.size());
        put32(body, (uint32_t)it.data.size());
        put16(body, (uint16_t)it.name.size());
        put16(body, 0);
        body += it.name;
        body += it.data;

        central += "PK\x01\x02";
        put16(central, (3 << 8) | 20);  // made by Unix, so the mode bits count
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, (uint32_t)it.data.size());
        put32(central, (uint32_t)it.data.size());
        put16(central, (uint16_t)it.name.size());
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // A trailing '/' in the name marks a folder. The Unix mode belongs in the upper half of
        // the attributes: 0100644 is 0x81A4 and is stored as 0x81A40000.
        const uint32_t mode = it.symlink ? 0120777u : (!it.name.empty() && it.name.back() == '/' ? 040755u : 0100644u);
        put32(central, mode << 16);
        put32(central, offset);
        central += it.name;
    }
    std::string out = body + central;
    out += "PK\x05\x06";
    put16(out, 0);
    put16(out, 0);
    // The count is written twice, for this disk and for the whole archive. With no items only this
    // 22-byte end record remains, which is a valid empty archive.
    put16(out, (uint16_t)items.size());
    put16(out, (uint16_t)items.size());
    put32(out, (uint32_t)central.size());
    put32(out, (uint32_t)body.size());
    put16(out, 0);
    return writeFile(path, out);
}

std::string linuxPathOf(const std::string& windowsPath) {
    using WineUnixName = char*(__cdecl*)(LPCWSTR);
    // Only Wine's kernel32 exports this function, so on Windows itself the result is an empty
    // string.
    auto toUnix = (WineUnixName)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                      "wine_get_unix_file_name");
    if (!toUnix) return {};
    char* s = toUnix(utf8ToWide(windowsPath).c_str());
    if (!s) return {};
    std::string out(s);
    // The name was allocated on the process heap and is the caller's to free, which is why it is
    // copied first.
    HeapFree(GetProcessHeap(), 0, s);
    return out;
}

std::string runHostPython(const std::string& script, const std::vector<std::string>& args,
                          bool& ok) {
    // Set first, so that each early return reports a failed run.
    ok = false;
    TempDir tmp;
    const std::string scriptPath = tmp.sub("script.py");
    const std::string outPath = tmp.sub("out.txt");
    // The script writes its answer to a side file and renames it into place
    // when done: a Linux program's process handle can signal before it ends.
    writeFile(scriptPath,
              "import os, sys\n"
              "_final = sys.argv[1]\n"
              "sys.argv[1] = _final + '.part'\n"
              "try:\n"
              "    exec(compile(open(sys.argv[0]).read().split('#--body--\\n', 1)[1], 'body', 'exec'))\n"
              "finally:\n"
              "    if not os.path.exists(sys.argv[1]):\n"
              "        open(sys.argv[1], 'w').write('')\n"
              "    os.replace(sys.argv[1], _final)\n"
              "#--body--\n" +
                  script);
    const char* prog = "Z:\\usr\\bin\\python3";
    if (GetFileAttributesA(prog) == INVALID_FILE_ATTRIBUTES) return {};
    std::vector<std::string> argv = {prog, linuxPathOf(scriptPath), linuxPathOf(outPath)};
    argv.insert(argv.end(), args.begin(), args.end());
    // CreateProcessW may write into its command line, so it gets a modifiable buffer.
    std::wstring cmd = utf8ToWide(buildWindowsCommandLine(argv));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(utf8ToWide(prog).c_str(), cmd.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return {};
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Waits up to 300 x 100 ms for the renamed file. The rename makes it appear complete, so its
    // existence is the sign that the script has finished.
    for (int i = 0; i < 300 && fsEntryKindNoFollow(outPath) == FsEntryKind::None; ++i) Sleep(100);
    std::string out = readFile(outPath);
    // The wrapper leaves an empty file when the script wrote nothing, so empty output counts as a
    // failed run.
    ok = !out.empty();
    return out;
}

}  // namespace ql::test
