// The safe file write under both programs' configuration files: the new
// bytes take the old file's place whole, owner-only, whatever stands at the
// temporary name, and nothing is left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/replace_file.h"

namespace {

class ReplaceFile : public testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("floeclash-replace-file-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "Floeclash.xml").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string read() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    unsigned mode() const
    {
        struct stat written {};
        EXPECT_EQ(::stat(path.c_str(), &written), 0);
        return written.st_mode & 0777;
    }
    long entries() const
    {
        return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    }

    std::filesystem::path dir;
    std::string path;
};

// A temporary file left by a writer killed halfway is replaced by the next write.
TEST_F(ReplaceFile, ALeftoverTemporaryFileIsReplaced)
{
    std::ofstream(path, std::ios::binary) << "<server name=\"old\"/>";
    ::chmod(path.c_str(), 0644);
    std::ofstream(path + ".tmp", std::ios::binary) << "<server name=\"half";
    std::filesystem::permissions(path + ".tmp", std::filesystem::perms::owner_read);
    EXPECT_EQ(base::replaceFile(path, "<server name=\"new\"/>"), "");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(read(), "<server name=\"new\"/>");
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(entries(), 1);
}

// A folder where the write would put its temporary file is left as it is
// (with what it holds), and every write still replaces the file, leaving
// nothing else behind.
TEST_F(ReplaceFile, AFolderAtTheTemporaryNameDoesNotStopTheWrite)
{
    std::ofstream(path, std::ios::binary) << "old";
    const std::filesystem::path folder = path + ".tmp";
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "kept") << "mine";
    for (const char* text : {"first", "second"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(base::replaceFile(path, text), "");
        EXPECT_EQ(read(), text);
        EXPECT_EQ(mode(), 0600u);
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(std::filesystem::exists(folder / "kept"));
        EXPECT_EQ(entries(), 2);
    }
}

// A write that cannot be made says why, leaves what stood at the name as it
// was and no temporary file.
TEST_F(ReplaceFile, AFailedWriteSaysWhyAndLeavesNothingBehind)
{
    std::filesystem::create_directory(dir / "folder");
    std::ofstream(dir / "folder" / "kept") << "mine";
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {(dir / "missing" / "Floeclash.xml").string(), "No such file or directory"},
        {(dir / "folder").string(), "Is a directory"}, // the rename fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(base::replaceFile(c.path, "new"), "Cannot write " + c.path + ": " + c.reason);
        EXPECT_EQ(entries(), 1);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "folder" / "kept"));
}

// A write cut short (here by the file size limit) leaves the old file whole.
TEST_F(ReplaceFile, AWriteCutShortLeavesTheOldFileWhole)
{
    std::ofstream(path, std::ios::binary) << "old";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string failure = base::replaceFile(path, std::string(200, 'x'));
        ::_exit(failure.starts_with("Cannot write " + path + ": File too large") ? 7 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7); // the write reported the failure
    EXPECT_EQ(read(), "old");
    EXPECT_EQ(entries(), 1);
}

} // namespace
