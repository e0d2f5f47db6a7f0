/*
 * Prepares what the updater's end-to-end tests run: program copies that check manifests against a
 * test key, and release folders signed with one. copyProgramWithKey reads a built program, locates
 * its key through loadedOccurrences and overwrites those bytes in place; publishRelease packs the
 * files, describes them in a manifest and signs it. A test has to give both the same key, or the
 * copy will not accept the release's signature. The remaining helpers poll files and processes
 * with a time limit, because the programs under test run on their own.
 */
#include "UpdaterTestSupport.h"

#include "shared/update/ManifestSignature.h"
#include "shared/update/ZipBuilder.h"
#include "shared/update/settings/UserDataRoot.h"
#include "updater/run/MainProgramLaunch.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <chrono>
#include <json/json.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>

namespace {

// The updater resolves its data folder once per process; each test has its own.
[[maybe_unused]] const bool g_dataRootReset = dvtest::addProcessStateReset(&update_engine::resetUserDataRootForTest);

} // namespace

namespace updatertest {

bool copyUpdaterWithKey(const std::string &path, const dvtest::TestKey &key)
{
    return copyProgramWithKey("dvupdate", path, key);
}

namespace {

// File offsets of `needle` inside the sections an ELF64 program loads into
// memory (a build with debug information holds the same bytes again in its
// debug sections, which the program never reads).
std::vector<std::size_t> loadedOccurrences(const std::string &binary, const std::string &needle)
{
    std::vector<std::size_t> found;
    // The size check comes first because the identity bytes and the header copy below read from
    // the start of the buffer. A file that is not ELF64 gives an empty list, which the caller
    // treats as a failure.
    if (binary.size() < sizeof(Elf64_Ehdr) || binary.compare(0, SELFMAG, ELFMAG) != 0 ||
        binary[EI_CLASS] != ELFCLASS64)
        return found;
    Elf64_Ehdr header;
    std::memcpy(&header, binary.data(), sizeof header);
    if (header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shoff + std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) > binary.size())
        return found;
    // The search moves on by one byte, not by the needle's length, so overlapping matches are
    // found too.
    for (std::size_t at = binary.find(needle); at != std::string::npos; at = binary.find(needle, at + 1)) {
        for (unsigned i = 0; i < header.e_shnum; ++i) {
            Elf64_Shdr section;
            std::memcpy(&section, binary.data() + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof section);
            // A NOBITS section takes up no bytes in the file, so its offset and size must not be
            // matched against file positions. The whole needle has to lie inside one section: 100
            // bytes found at offset 950 do not count for a section covering 0 to 1000.
            if ((section.sh_flags & SHF_ALLOC) && section.sh_type != SHT_NOBITS && at >= section.sh_offset &&
                at + needle.size() <= section.sh_offset + section.sh_size) {
                found.push_back(at);
                // One hit is recorded once even if two section headers cover it; the caller
                // depends on the count being exactly one.
                break;
            }
        }
    }
    return found;
}

} // namespace

bool copyProgramWithKey(const std::string &program, const std::string &path, const dvtest::TestKey &key)
{
    std::string binary = dvtest::readFile(dvtest::builtProgram(program));
    const update_engine::ManifestKeySlot &current = update_engine::builtInManifestKeys()[0];
    const std::string builtIn(reinterpret_cast<const char *>(current.blob), current.length);
    // Exactly one copy of the key is loaded: that is the one the program checks with.
    const std::vector<std::size_t> loaded = loadedOccurrences(binary, builtIn);
    if (loaded.size() != 1)
        return false;
    const std::vector<std::uint8_t> blob = key.publicBlob();
    // The new key must have the old one's length, since a longer or shorter blob would shift the
    // bytes after it and break the offsets stored in the ELF headers.
    if (blob.size() != builtIn.size())
        return false;
    binary.replace(loaded.front(), blob.size(), reinterpret_cast<const char *>(blob.data()), blob.size());
    return dvtest::writeFile(path, binary) && ::chmod(path.c_str(), 0755) == 0;
}

std::string publishRelease(const std::string &dir, const TestRelease &release, const dvtest::TestKey &key)
{
    std::vector<ziptest::ZipItem> items;
    Json::Value files(Json::arrayValue);
    for (const auto &file : release.files) {
        items.push_back({file.first, file.second, 8, false, release.executable});
        Json::Value entry;
        // Size and digest describe the unpacked bytes of the file, while the package's own pair
        // further down describes the finished archive. The archive therefore has to be built
        // before the package entry can be filled in.
        entry["path"] = file.first;
        entry["size"] = Json::UInt64(file.second.size());
        entry["sha256"] = ziptest::sha256Hex(file.second);
        files.append(entry);
    }
    const std::string archive = ziptest::buildZip(items);
    Json::Value package;
    package["id"] = release.packageId;
    package["url"] = "files.zip";
    package["size"] = Json::UInt64(archive.size());
    package["sha256"] = ziptest::sha256Hex(archive);
    package["files"] = files;
    Json::Value manifest;
    manifest["schema"] = 1;
    manifest["product"] = release.product;
    manifest["channel"] = "stable";
    manifest["arch"] = "x64";
    manifest["version"] = release.version;
    if (!release.notes.empty())
        manifest["notes"]["zh"] = release.notes;
    manifest["packages"].append(package);
    // The signature covers these exact bytes, so the same string is both written and signed.
    // Serializing the manifest a second time could give other bytes.
    const std::string text = Json::writeString(Json::StreamWriterBuilder(), manifest);
    const std::string path = dir + "/latest.json";
    dvtest::writeFile(dir + "/files.zip", archive);
    dvtest::writeFile(path, text);
    dvtest::writeFile(path + ".sig", key.sign(text));
    return path;
}

bool copyFakeDesktop(const std::string &path, const std::string &tail)
{
    const std::string binary = dvtest::readFile(dvtest::buildDir() + "/" DV_FAKE_DESKTOP);
    return !binary.empty() && dvtest::writeFile(path, binary + tail) && ::chmod(path.c_str(), 0755) == 0;
}

std::string waitForLines(const std::string &path, int lines, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string text;
    for (;;) {
        text = dvtest::readFile(path);
        int count = 0;
        for (const char c : text)
            count += c == '\n';
        // Newlines are counted, so a last line still being written does not count. The file is
        // read before the clock is checked, which gives one read even with a timeout of 0. On
        // timeout the text so far is returned, and the caller must check it.
        if (count >= lines || std::chrono::steady_clock::now() >= deadline)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> folderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *e = ::readdir(dir)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

pid_t findImage(const std::string &path)
{
    return updater::findProcessByImage(path);
}

void killAndWait(pid_t pid)
{
    // findImage gives 0 when nothing runs, and kill would take 0 as the caller's whole process
    // group and -1 as every process it may signal.
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    // Signal 0 delivers nothing and just tells whether the pid still exists. The wait ends after
    // 250 rounds of 20 ms, about 5 seconds, even if the process is still there.
    for (int i = 0; i < 250 && ::kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace updatertest
