// Staged files on a real file system without hard links (exFAT through FUSE on a loop device).
#include "util/staged_file.h"

#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>
#include <functional>

#include "download_test_support.h"

namespace {

using namespace download_test;
using namespace test_support;

// Runs `work` in a child process with its own mount namespace, on an exFAT file system mounted
// at `dir`; returns the child's report, or one that starts with "skip" where that cannot be had.
std::string on_exfat(const fs::path& dir, const std::function<std::string()>& work) {
    if (geteuid() != 0) return "skip: mounting needs root";
    return run_in_child([&] {
        std::string text;
        const std::string image = dir.string() + ".img", loop = dir.string() + ".loop";
        const std::string set_up = "truncate -s 64M '" + image + "' && mkfs.exfat '" + image +
                                   "' >/dev/null 2>&1 && losetup -f --show '" + image + "' > '" + loop +
                                   "' && mount.exfat-fuse \"$(cat '" + loop + "')\" '" + dir.string() +
                                   "' >/dev/null 2>&1";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            text = "skip: no mount namespace";
        } else if (std::system(set_up.c_str()) != 0) {
            text = "skip: no exFAT mount (exfatprogs, exfat-fuse, a loop device)";
        } else {
            text = work();
        }
        std::system(("umount '" + dir.string() + "' 2>/dev/null; [ -s '" + loop + "' ] && losetup -d \"$(cat '" + loop +
                     "')\"; rm -f '" + image + "' '" + loop + "'")
                        .c_str());
        return text;
    });
}

TEST(StagedFileTest, FilesArriveCompleteUnderFreeNamesWithoutHardLinks) {
    TempHome home;
    const fs::path dir = home.root() / "stick";
    fs::create_directory(dir);
    const std::string report = on_exfat(dir, [&]() -> std::string {
        std::string log;
        const auto stage = [&](const std::string& content) -> std::string {
            auto staged = util::StagedFile::create_in(dir);
            if (!staged) return "create: " + staged.error();
            if (auto written =
                    staged->write_all({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
                !written)
                return "write: " + written.error();
            auto placed = staged->publish("same.bin");
            return placed ? placed->filename().string() : "publish: " + placed.error();
        };
        log += stage(pattern(300000)) + "\n";
        log += stage("second") + "\n";
        // The engine's way: a file written by another writer in a private directory.
        auto outside = util::StagedFile::create_for_writer(dir);
        if (!outside) return log + "create_for_writer: " + outside.error();
        write_file(outside->staged_path(), "engine");
        auto placed = outside->publish("same.bin");
        log += (placed ? placed->filename().string() : "publish: " + placed.error()) + "\n";
        for (const auto& name : entries(dir)) log += name + "=" + std::to_string(read_file(dir / name).size()) + " ";
        return log;
    });
    if (report.starts_with("skip")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "same.bin\nsame-1.bin\nsame-2.bin\nsame-1.bin=6 same-2.bin=6 same.bin=300000 ");
}

}  // namespace
