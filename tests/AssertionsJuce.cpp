// In a Debug build JUCE's jassert only logs "JUCE Assertion failure in <file>:<line>"
// (through the current logger, JUCE_LOG_ASSERTIONS) and carries on. Every test
// executable linking JUCE links this file: there a failed jassert fails the test
// that is running, on whichever thread it fired, and one outside any test ends
// the run.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

namespace
{
class JournalAssertions : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (! message.startsWith ("JUCE Assertion failure"))
            return;
        if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        {
            ADD_FAILURE() << message;
            return;
        }
        std::fprintf (stderr, "a JUCE assertion failed outside any test: the run fails\n");
        std::fflush (stderr);
        std::_Exit (3);
    }
};

struct Installation
{
    JournalAssertions journal;
    Installation() { juce::Logger::setCurrentLogger (&journal); }
    ~Installation() { juce::Logger::setCurrentLogger (nullptr); }
} installation;
} // namespace
