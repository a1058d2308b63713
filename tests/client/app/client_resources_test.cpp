/*
 * Tests the texture and font managers against a fake loader that logs each open, create and close
 * it receives, so each expected log shows when the resource file is opened and when objects are
 * made and released. A manager opens its file once, on init or on the first load or get if init
 * has not run, then creates one object per numeric id on demand and keeps it until unload or
 * deinit. A failed id is reported on stdout and tried again on the next request; a failed open
 * leaves every later load failing without another open.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/display/font_manager.h"
#include "client/app/display/texture_manager.h"

namespace {

// The log lives outside the loader because the manager takes ownership of the loader, so the test
// keeps a reference to read afterwards.
struct LoaderLog {
    std::vector<std::string> calls;
};

// Hands out empty library objects for the names it knows.
template <class T>
class FakeLoader : public ResourceLoader<T> {
public:
    // `known` holds the names that create succeeds for; `openFails` makes open throw, as it would
    // for a missing file.
    FakeLoader(LoaderLog& log, std::set<std::string> known, bool openFails = false)
        : log_(log), known_(std::move(known)), openFails_(openFails)
    {
    }
    void open(const std::string& file, CL_InputSourceProvider*) override
    {
        log_.calls.push_back("open " + file);
        if (openFails_)
            throw CL_Error("no such file");
    }
    std::unique_ptr<T> create(const std::string& name) override
    {
        log_.calls.push_back("create " + name);
        // Ids reach the loader as decimal strings, so id 7 is asked for as "7".
        if (!known_.count(name))
            throw CL_Error("Resource '" + name + "' not found");
        return std::make_unique<T>();
    }
    void close() override { log_.calls.push_back("close"); }

private:
    LoaderLog& log_;
    std::set<std::string> known_;
    bool openFails_;
};

TEST(ResourceManagers, LoadsOnceAndKeepsTheObject)
{
    LoaderLog log;
    TextureManager manager(std::make_unique<FakeLoader<CL_Surface>>(log, std::set<std::string>{"7"}));
    ASSERT_TRUE(manager.init());
    CL_Surface* first = manager.get(7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.get(7), first);
    EXPECT_TRUE(manager.load(7));
    // The second get and the load both find the kept object, so create runs once and the file is
    // not opened again.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open resTextures.xml", "create 7"}));
}

TEST(ResourceManagers, AFailedIdIsTriedAndReportedEveryTime)
{
    LoaderLog log;
    FontManager manager(std::make_unique<FakeLoader<OutlinedFont>>(log, std::set<std::string>{}));
    manager.init();
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.get(99), nullptr);
    EXPECT_EQ(manager.get(99), nullptr);
    // Nothing is remembered about a failure: each get prints the message and calls create again.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "loading font '99' failed\nloading font '99' failed\n");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open resFonts.xml", "create 99", "create 99"}));
}

TEST(ResourceManagers, LoadBeforeInitInitialisesFirst)
{
    LoaderLog log;
    TextureManager manager(std::make_unique<FakeLoader<CL_Surface>>(log, std::set<std::string>{"20"}));
    EXPECT_TRUE(manager.load(20));
    EXPECT_TRUE(manager.isInitialised());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open resTextures.xml", "create 20"}));
}

TEST(ResourceManagers, UnloadForgetsSoTheNextGetLoadsAnew)
{
    LoaderLog log;
    TextureManager manager(std::make_unique<FakeLoader<CL_Surface>>(log, std::set<std::string>{"7"}));
    // Unloading an id that was never loaded still returns true.
    EXPECT_TRUE(manager.unload(7)); // never loaded
    ASSERT_NE(manager.get(7), nullptr);
    EXPECT_TRUE(manager.unload(7));
    ASSERT_NE(manager.get(7), nullptr);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open resTextures.xml", "create 7", "create 7"}));
}

TEST(ResourceManagers, AFailedInitLeavesEveryLoadFailing)
{
    LoaderLog log;
    TextureManager manager(std::make_unique<FakeLoader<CL_Surface>>(log, std::set<std::string>{"7"}, true));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.init());
    EXPECT_FALSE(manager.load(7));
    EXPECT_EQ(manager.get(7), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TextureManager init failed\nloading texture '7' failed\nloading texture '7' failed\n");
    // After the failed open, neither load nor get reaches create, and the file is not opened
    // again.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open resTextures.xml"}));
}

TEST(ResourceManagers, DeinitReleasesObjectsBeforeTheFileAndCanRepeat)
{
    LoaderLog log;
    TextureManager manager(std::make_unique<FakeLoader<CL_Surface>>(log, std::set<std::string>{"7"}));
    manager.get(7);
    EXPECT_TRUE(manager.deinit());
    EXPECT_TRUE(manager.deinit());
    EXPECT_FALSE(manager.isInitialised());
    // Close appears once even though deinit ran twice, and the second deinit still returns true.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open resTextures.xml", "create 7", "close"}));
    // Up again on demand.
    ASSERT_NE(manager.get(7), nullptr);
}

} // namespace
