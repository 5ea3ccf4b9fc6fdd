#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The calling thread becomes JUCE's message thread for every test.
    juce::ScopedJuceInitialiser_GUI juceLifetime;
    return RUN_ALL_TESTS();
}
