// The folder listing the replay browser and the music player show.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "client/app/file_listing.h"
#include "tests/e2e/child_process.h"

namespace fs = std::filesystem;

// Only entries that are regular files, directly or through a symlink, are listed: the folder
// d.fcd, the link to it and the dangling link are left out. No extension filter applies, since
// target.txt is kept.
TEST(FileListing, RegularFilesAndLinksToThemSortedWithoutCase)
{
    const fs::path dir = e2e::makeTempDirectory("floeclash_listing");
    for (const char* name : {"Z.fcd", "b.fcd", "a.fcd", "A.fcd", "target.txt"})
        std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "d.fcd");
    fs::create_directory_symlink(dir / "d.fcd", dir / "linkdir.fcd");
    fs::create_symlink(dir / "missing", dir / "dangling.fcd");
    fs::create_symlink(dir / "target.txt", dir / "link.fcd");

    EXPECT_EQ(listRegularFiles(dir.string()),
              (std::vector<std::string>{"A.fcd", "a.fcd", "b.fcd", "link.fcd", "target.txt", "Z.fcd"}));
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(listRegularFiles((dir / "nothing").string()).empty());
    fs::remove_all(dir);
}

// Letters compare without case, so A.OGG comes before b.ogg, and b.ogg before C.OGG, although
// plain byte order would put both capitals first.
TEST(FileListing, OrderFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(fileNameBefore("A.OGG", "b.ogg"));
    EXPECT_TRUE(fileNameBefore("b.ogg", "C.OGG"));
    EXPECT_TRUE(fileNameBefore("A", "a"));   // tie without case: bytes decide
    EXPECT_FALSE(fileNameBefore("a", "A"));
    EXPECT_TRUE(fileNameBefore("z", "\xe4")); // 8-bit bytes after ASCII
    EXPECT_FALSE(fileNameBefore("x", "x"));
}
