#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
// JUCE's message manager must exist for the parameter tree and plug-in hosting.
class EnvironnementJuce : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new EnvironnementJuce());
    return RUN_ALL_TESTS();
}
