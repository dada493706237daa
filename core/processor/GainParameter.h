#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// "gain": the framework's float parameter in decibels, -60 to +12 in steps of 0.1, default 0,
// with one difference: a text turns into a finite value whatever it says. The framework reads
// "nan" or "inf" typed into a host's parameter field as that number, and a NaN gain would
// silence the stream, reach the host and be written into the next save.
class GainParameter final : public juce::AudioParameterFloat
{
public:
    GainParameter();
};

// The decibels that a text typed for the gain means: the number it begins with, as the
// framework reads it ("-6", "-6 dB", "3.5"), within minDb to maxDb; `current` when that number
// is not finite ("nan", "inf", "-inf").
float gainFromText (const juce::String& text, float current, float minDb, float maxDb) noexcept;
