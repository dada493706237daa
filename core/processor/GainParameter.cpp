#include "processor/GainParameter.h"

#include <cmath>

namespace
{
const juce::NormalisableRange<float> gainRange (-60.0f, 12.0f, 0.1f, 1.0f, false);
}

GainParameter::GainParameter()
    : juce::AudioParameterFloat (
          juce::ParameterID { "gain", 1 }, "Network gain (dB)", gainRange, 0.0f,
          // The value texts stay the framework's; only reading a text back is ours. The
          // function runs only once the parameter exists, so it may ask it for its value.
          juce::AudioParameterFloatAttributes().withValueFromStringFunction ([this] (const juce::String& text)
          {
              return gainFromText (text, get(), gainRange.start, gainRange.end);
          }))
{
}

float gainFromText (const juce::String& text, float current, float minDb, float maxDb) noexcept
{
    // Read as a double: a number beyond float's range is still a number, and is limited below.
    const auto decibels = text.getDoubleValue();

    if (! std::isfinite (decibels))
        return current;

    return static_cast<float> (juce::jlimit (static_cast<double> (minDb), static_cast<double> (maxDb), decibels));
}
