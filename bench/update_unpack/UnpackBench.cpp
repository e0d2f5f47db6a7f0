// Unpacks two packages with the update engine (unpack, CRC-32 and SHA-256 of
// every file) and with `unzip -q` on the same archives in the same run: one of
// 10,000 small files and one holding a single 256 MiB file. Fails when the
// engine takes longer than unzip on either.
//   bench_update_unpack [work folder, default a new one in the temp folder]
// Needs /usr/bin/python3 (builds the archives) and /usr/bin/unzip.
#include "BenchResult.h"
#include "platform/fs/KnownFolders.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/package/PackageUnpack.h"
#include "shared/update/package/Sha256.h"
#include "shared/update/install/VersionCleanup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Generates two sets of files and records each file's path, size and digest in a manifest while
// writing it, then has Python zip each set. compare() unpacks an archive with both sides in turns,
// the engine checking against the manifest, and hands back the ratio of the quickest times. main()
// judges the two ratios together: 0 when both keep the limit, 1 when either exceeds it, 2 when
// building or unpacking failed. The data comes from fixed seeds, so the contents are the same in
// every run.
extern char **environ;

using namespace update_engine;

namespace {

constexpr double kLimit = 1.0;
constexpr int kRounds = 3;

// Runs args[0], which must be a full path, and waits for it; true only for a normal exit with
// status 0. The child shares this program's output, so its messages appear among the bench's own.
bool run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Words drawn from a small vocabulary: compresses about like program data.
std::string makeData(std::size_t size, unsigned &seed)
{
    static const char *words[] = {"dovrel ", "update ", "package ", "0x7f3a ", "tools\n", "{\"id\": ", "42, ",
                                  "desktop ", "\t", "zz9 ", "box ", "icon ", "&#12; ", "path=", "/usr/lib "};
    std::string out;
    // The loop may pass size by part of a word. The longest word has 9 characters, so the text
    // ends at most 8 past size, and the 16 spare bytes avoid a reallocation.
    out.reserve(size + 16);
    while (out.size() < size) {
        seed = seed * 1103515245u + 12345u;
        // About one step in five adds a raw byte, which keeps the text from compressing too well.
        // The choice uses the upper half of the state, whose bits repeat far later than the low
        // ones. The caller's seed moves on, so the next file gets other contents.
        if ((seed >> 16) % 5 == 0)
            out.push_back(static_cast<char>(seed >> 24));
        else
            out += words[(seed >> 16) % 15];
    }
    out.resize(size);
    return out;
}

// An archive together with the manifest that its unpacked files must match.
struct Fixture {
    std::string archive;
    ManifestPackage package;
};

// Writes one file below root and appends its manifest entry, with size and digest taken from the
// data in memory.
bool addFile(const std::string &root, const std::string &rel, const std::string &data, ManifestPackage &package)
{
    const std::string path = joinPath(root, rel);
    std::string error;
    if (!createDirectories(parentPath(path)) || !writeFileBytes(path, data, error))
        return false;
    Sha256Digest digest {};
    sha256Bytes(data.data(), data.size(), digest, error);
    ManifestFile file;
    // Relative to root, as are the names that zipFolder's script stores, so that entries of the
    // archive and the manifest match.
    file.path = rel;
    file.size = data.size();
    file.sha256 = digestHex(digest);
    package.files.push_back(file);
    return true;
}

bool zipFolder(const std::string &folder, const std::string &archive)
{
    // Sorting the folders and files gives the archive the same order in every run, whatever order
    // the file system lists them in. With -c, Python puts the arguments after the script from
    // sys.argv[1] on.
    const char *script = "import os, sys, zipfile\n"
                         "src, dst = sys.argv[1], sys.argv[2]\n"
                         "with zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                         "    for root, dirs, files in os.walk(src):\n"
                         "        dirs.sort()\n"
                         "        for f in sorted(files):\n"
                         "            p = os.path.join(root, f)\n"
                         "            z.write(p, os.path.relpath(p, src))\n";
    return run({"/usr/bin/python3", "-c", script, folder, archive});
}

bool makeSmallFiles(const std::string &work, Fixture &out)
{
    const std::string src = joinPath(work, "src-small");
    unsigned seed = 7;
    for (int i = 0; i < 10000; ++i) {
        // A hundred files to a folder: number 1234 becomes d12/f1234.dat.
        const std::string rel = "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".dat";
        // Sizes run from 512 to 4095 bytes: for i = 100, 3700 % 3584 is 116, which gives 628.
        if (!addFile(src, rel, makeData(512 + (i * 37) % 3584, seed), out.package))
            return false;
    }
    // The archive lies beside the source folder, not in it, so the walk over the sources cannot
    // meet the archive being written.
    out.archive = joinPath(work, "small.zip");
    return zipFolder(src, out.archive);
}

bool makeLargeFile(const std::string &work, Fixture &out)
{
    const std::string src = joinPath(work, "src-large");
    unsigned seed = 11;
    // The whole file is built in memory before it is written, so this step needs at least 256 MiB.
    if (!addFile(src, "bin/large.bin", makeData(256u * 1024u * 1024u, seed), out.package))
        return false;
    out.archive = joinPath(work, "large.zip");
    return zipFolder(src, out.archive);
}

double timeIt(const std::function<bool()> &job, bool &ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of kRounds for each side, alternating; false when either failed.
bool compare(const char *label, const std::string &work, const Fixture &fx, double &ratio)
{
    // Larger than any real time, so the first round replaces both.
    double engineBest = 1e9, unzipBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const std::string outEngine = joinPath(work, "out-engine");
        const std::string outUnzip = joinPath(work, "out-unzip");
        // Both sides start without output from an earlier round, and the removal stays outside the
        // timed part.
        deleteDirectoryTree(outEngine);
        deleteDirectoryTree(outUnzip);
        bool ok = false;
        std::string error;
        const double engine = timeIt([&] { return unpackAndVerify(fx.archive, fx.package, outEngine, error); }, ok);
        if (!ok) {
            std::fprintf(stderr, "%s: engine failed: %s\n", label, error.c_str());
            return false;
        }
        // The option -o overwrites without asking, so unzip cannot stop to wait for an answer.
        const std::vector<std::string> unzipArgs = {"/usr/bin/unzip", "-q", "-o", fx.archive, "-d", outUnzip};
        const double unzip = timeIt([&] { return run(unzipArgs); }, ok);
        if (!ok) {
            std::fprintf(stderr, "%s: unzip failed\n", label);
            return false;
        }
        engineBest = std::min(engineBest, engine);
        unzipBest = std::min(unzipBest, unzip);
    }
    ratio = engineBest / unzipBest;
    std::printf("%-22s engine %.3f s   unzip -q %.3f s   ratio %.2f (limit %.1f)\n", label, engineBest, unzipBest,
                ratio, kLimit);
    // The result of reportMs is not used here: main() judges the ratio itself.
    dvbench::reportMs((std::string("update: unpack ") + label + " vs unzip").c_str(), engineBest * 1e3,
                      unzipBest * 1e3, kLimit);
    // Gives the disk space back before the next archive is unpacked.
    deleteDirectoryTree(joinPath(work, "out-engine"));
    deleteDirectoryTree(joinPath(work, "out-unzip"));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string work =
        argc > 1 ? argv[1] : joinPath(platform::tempDir(), "dv-unpack-bench-" + std::to_string(::getpid()));
    if (!createDirectories(work)) {
        std::fprintf(stderr, "cannot create %s\n", work.c_str());
        return 2;
    }
    Fixture small, large;
    if (!makeSmallFiles(work, small) || !makeLargeFile(work, large)) {
        std::fprintf(stderr, "cannot build the archives in %s\n", work.c_str());
        return 2;
    }
    double smallRatio = 0, largeRatio = 0;
    // When the first comparison fails, the second is skipped and largeRatio stays 0; the test of
    // ok below returns before that 0 could pass for a good ratio.
    const bool ok = compare("10,000 small files", work, small, smallRatio)
        && compare("one 256 MiB file", work, large, largeRatio);
    // A folder named on the command line is kept, with the sources and archives in it.
    if (argc <= 1)
        deleteDirectoryTree(work);
    if (!ok)
        return 2;
    // Each ratio must keep the limit by itself: 0.80 and 1.10 give 1, though their average is
    // below 1.
    return smallRatio <= kLimit && largeRatio <= kLimit ? 0 : 1;
}
