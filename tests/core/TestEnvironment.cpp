// The whole run of the core tests keeps off the real user's desktop: the trash
// (and anything else found through XDG_DATA_HOME) lies in a fresh temporary
// folder, removed with everything in it when the run ends.
#include "TestUtil.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

class TemporaryDataHome : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_previous = old;
        m_folder = std::make_unique<vaultry::test::TempDir>();
        ::setenv("XDG_DATA_HOME", m_folder->path().c_str(), 1);
    }
    void TearDown() override {
        if (m_previous)
            ::setenv("XDG_DATA_HOME", m_previous->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        m_folder.reset();
    }

private:
    std::unique_ptr<vaultry::test::TempDir> m_folder;
    std::optional<std::string> m_previous;
};

// Registered before main runs; GoogleTest owns the environment.
[[maybe_unused]] ::testing::Environment* const g_dataHome =
    ::testing::AddGlobalTestEnvironment(new TemporaryDataHome);

} // namespace
