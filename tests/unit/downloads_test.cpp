// The download flow as the web engine drives it: where the engine writes, what is placed, and
// the notices, with a file written the way WebKit writes it.
#include "app/downloads.h"

#include "download_test_support.h"

namespace {

using namespace download_test;
using namespace test_support;

using EngineDownloadTest = DownloadFixture;

// The test plays the engine: it asks for a destination, writes the file there itself, then reports
// the end. The name "report.pdf" is already taken, so the download lands as "report-1.pdf" and the
// older file stays.
TEST_F(EngineDownloadTest, AFinishedDownloadIsPlacedUnderAFreeNameAndItsStagingGoes) {
    write_file(home_.downloads() / "report.pdf", "taken");
    auto download = app::handle_engine_download(pages_, "https://example.com/export");
    ASSERT_TRUE(download);
    const auto destination = download->destination("report.pdf");
    ASSERT_TRUE(destination);
    EXPECT_FALSE(fs::exists(*destination)) << "the engine refuses to overwrite";
    EXPECT_EQ(destination->parent_path().parent_path(), home_.downloads());
    write_file(*destination, "engine bytes");

    download->finished();
    // The exact list also proves that the staging folder is gone.
    EXPECT_EQ(entries(home_.downloads()), (std::vector<std::string>{"report-1.pdf", "report.pdf"}));
    EXPECT_EQ(read_file(home_.downloads() / "report-1.pdf"), "engine bytes");
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, success_toast}));
}

// The first round calls failed() and then drops the download, the second just drops it. Both
// rounds record into the same pages_, so the four expected scripts mean one failure notice per
// round; a second notice from the drop after failed() would make a fifth.
TEST_F(EngineDownloadTest, AFailedOrAbandonedDownloadLeavesNothingAndSaysSoOnce) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "failed");
        auto download = app::handle_engine_download(pages_, "https://example.com/export");
        const auto destination = download->destination("part.bin");
        ASSERT_TRUE(destination);
        write_file(*destination, "half");
        if (!dropped) download->failed("connection reset", 4);
        download.reset();
    }
    EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{});
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, failure_toast, start_toast, failure_toast}));
}

TEST_F(EngineDownloadTest, AFileShorterThanWhatTheEngineReceivedIsNotPlaced) {
    // How the engine reports a data: download that a full disk cut off: finished, the file short.
    auto download = app::handle_engine_download(pages_, "data:application/octet-stream;base64,AAAA");
    const auto destination = download->destination("cut.bin");
    ASSERT_TRUE(destination);
    write_file(*destination, "cut");
    // The engine claims 400,000 bytes but the file holds 3, so finished() must end as a failure.
    // The other tests pass no count, and their files are placed without this comparison.
    download->finished(400'000);
    EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{});
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, failure_toast}));
}

// Only a server or proxy that wants credentials refuses access; other error answers are failures.
TEST_F(EngineDownloadTest, AnAnswerThatWantsCredentialsSaysAccessWasRefused) {
    const std::pair<long, const std::string*> answers[] = {
        {401, &access_refused_toast}, {407, &access_refused_toast}, {404, &failure_toast}, {500, &failure_toast}};
    for (const auto& [status, notice] : answers) {
        SCOPED_TRACE(status);
        // A new evaluator for each status, so that the list starts empty and holds just this
        // round's two notices.
        pages_ = std::make_shared<RecordingEvaluator>();
        auto download = app::handle_engine_download(pages_, "https://example.com/private");
        const auto destination = download->destination("private.bin");
        ASSERT_TRUE(destination);
        download->refused(status, "refused");
        // Checked while the download object still exists, so refused() itself must have removed
        // the staging, not the destructor.
        EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{});
        EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, *notice}));
    }
}

TEST_F(EngineDownloadTest, NoDownloadDirectoryRefusesTheDestinationWithAFailureNotice) {
    // No folder named, and a home where ~/Downloads cannot be made.
    fs::remove(home_.root() / ".config" / "user-dirs.dirs");
    // XDG_CONFIG_HOME still points at the old .config, which is why the file naming the folder had
    // to go as well. The new HOME does not exist, so no Downloads folder can be made inside it.
    home_.env().set("HOME", (home_.root() / "no-such-home").string());
    auto download = app::handle_engine_download(pages_, "https://example.com/export");
    EXPECT_FALSE(download->destination("a.txt"));
    // The engine reports a refused destination as a cancelled download. The notice names the
    // missing folder rather than that reason, and it comes once, although both destination() and
    // failed() saw the problem.
    download->failed("cancelled", 0);
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, folder_missing_toast}));
}

TEST_F(EngineDownloadTest, BlobAndDataLinksAreSavedByTheEngineThroughTheSameFlow) {
    // The scheme decides: the https link is not a saved link even though it points to a file.
    const std::pair<const char*, bool> links[] = {
        {"blob:https://example.com/3f2a", true},
        {"data:text/plain,hi", true},
        {"https://example.com/report.pdf", false},
    };
    for (const auto& [uri, saved] : links) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(app::is_saved_link(uri), saved);
    }
    // The name "drawing.png" is free here, so the file keeps it without a number.
    auto download = app::handle_engine_download(pages_, "blob:https://example.com/3f2a");
    const auto destination = download->destination("drawing.png");
    ASSERT_TRUE(destination);
    write_file(*destination, "png bytes");
    download->finished();
    EXPECT_EQ(read_file(home_.downloads() / "drawing.png"), "png bytes");
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, success_toast}));
}

}  // namespace
