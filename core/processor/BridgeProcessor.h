#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Transport.h"

#include <atomic>
#include <cstdint>

// The plug-in instance. One class serves both builds: the direction that the build's plug-in
// entry point passes in decides the transport's direction and which audio path processBlock runs.
class BridgeProcessor : public juce::AudioProcessor,
                        private juce::AudioProcessorValueTreeState::Listener
{
public:
    // isSend is the build's direction: true in Farrow Send, false in Farrow Return.
    explicit BridgeProcessor (bool isSend);
    ~BridgeProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The build's direction and name; fixed for the object's whole life.
    bool isSendBuild() const noexcept { return transport.isSend; }
    const char* pluginName() const noexcept { return isSendBuild() ? "Farrow Send" : "Farrow Return"; }

    // The status line shown by the editor (message thread).
    juce::String getStatusText() const;

    // Sending build, audio thread: appends one 48 kHz sample to the block being collected.
    void writeTxSample (float x, uint32_t captureTimeMs) noexcept;

    // 10^(dB * 0.05) in single precision, and 0 at or below -100 dB.
    static float decibelsToGain (float decibels) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    Transport transport;
    std::atomic<float>* gainParam = nullptr;
    std::atomic<float>* enabledParam = nullptr;
    std::atomic<bool> offline { false };
    std::atomic<int> hostRate { 48000 };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoothed;
    int16_t txFrame[672] {};
    uint64_t txFramePos = 0;
    uint32_t lastBlockMs = 0;
    uint64_t inSampleCount = 0;
    double sampleRate = 48000.0;
    double rateRatio = 1.0;
    double nextOutTime = 0.0;
    float prevIn = 0.0f;
    bool resamplerPrimed = false;
    bool wasActive = false;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Saved state: the tree that a restore hands to the parameter tree, made from what was
    // stored, and the step after it that puts every parameter exactly on its restored value.
    juce::ValueTree restorableTree (const juce::ValueTree& stored) const;
    void settleRestoredParameters();

    // Each build's audio path and its reaction to the "enabled" switch; processBlock and
    // parameterChanged pick the one of the build's direction.
    void processReturnBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void processSendBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void returnEnabledChanged (float newValue) noexcept;
    void sendEnabledChanged (float newValue) noexcept;

    // Steps shared by both builds.
    void resetSendPath() noexcept;
    struct BlockHead
    {
        bool active = false;
        uint32_t nowMs = 0;
    };
    // Per-block network decision, gap and edge reset, gain target. Returns the decision and the
    // block's millisecond reading; the caller stops when the buffer has no channels. The caller
    // holds a juce::ScopedNoDenormals for its whole processBlock, from before this call on.
    BlockHead runSharedHead (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BridgeProcessor)
};
