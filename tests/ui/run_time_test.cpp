#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_.empty())
            unsetenv(name_);
        else
            setenv(name_, old_.c_str(), 1);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
};

// Qt adopts the environment's locale when the run time starts; the formatted
// texts of the program must still use a decimal point.
TEST(PanelRunTime, StartsWithTheDecimalPointWhateverTheEnvironmentLocale) {
    ClosePanelRunTime();
    const ScopedEnv locale("LC_ALL", "C.UTF-8");
    ASSERT_EQ(InitPanelRunTime(0, nullptr), 0);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[32] = {};
    std::snprintf(text, sizeof text, "%g %.4f", 0.0002, 1.5);
    EXPECT_STREQ(text, "0.0002 1.5000");
    ClosePanelRunTime();
}

} // namespace
