// A failed jassert fails the test (AssertionsJuce.cpp): only where JUCE's
// assertions are compiled in, i.e. the Debug build CI runs.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#if JUCE_DEBUG
TEST (AssertionsJuce, UnJassertRateFaitEchouerLeTest)
{
    EXPECT_NONFATAL_FAILURE (jassertfalse, "JUCE Assertion failure in test_assertions.cpp");
    EXPECT_NONFATAL_FAILURE (jassert (1 + 1 == 3), "JUCE Assertion failure in test_assertions.cpp");
}
#endif
