// The folder both programs record into.
#include <sys/stat.h>

#include <filesystem>

#include "replay/replay_folder.h"
#include "tests/replay/replay_test_files.h"

namespace {

namespace fs = std::filesystem;

class ReplayFolder : public replay_test::TempWorkingDirectory {};

TEST_F(ReplayFolder, AMissingFolderIsCreatedAndAnExistingOneKept)
{
    fs::remove("replays");
    // With umask 0 the mode seen afterwards is exactly the one createReplayFolder asks for; the
    // old mask is put back at once.
    const mode_t previous = ::umask(0);
    createReplayFolder();
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat("replays", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the permission bits are compared: rwxr-xr-x.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    replay_test::writeFile("replays/kept.fcd", {1});
    // A second call on an existing folder prints nothing and keeps its contents.
    testing::internal::CaptureStdout();
    createReplayFolder();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fs::exists("replays/kept.fcd"));
}

TEST_F(ReplayFolder, AFileInItsPlaceIsReported)
{
    fs::remove("replays");
    replay_test::writeFile("replays", {1});
    testing::internal::CaptureStdout();
    createReplayFolder();
    // The reason after the colon is the system's text for EEXIST, and the file in the folder's
    // place is left as it was.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot create folder replays: File exists\n");
    EXPECT_TRUE(fs::is_regular_file("replays"));
}

// Recording, playing and joining all look for a bare name in the folder and
// take any path as it is, a Windows-style one included.
TEST(ReplayFolderName, ABareNameIsInTheFolderAndAPathStaysAsItIs)
{
    // A name that already starts with replays/ is not prefixed a second time.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"game.fcd", "replays/game.fcd"},
        {"replays/game.fcd", "replays/game.fcd"},
        {"/tmp/game.fcd", "/tmp/game.fcd"},
        {"other\\game.fcd", "other\\game.fcd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inReplayFolder(c.name), c.expected) << c.name;
}

} // namespace
