#include "HostSession.h"

#include "ConsoleOutput.h"
#include "ModuleFactory.h"
#include "ParameterLookup.h"
#include "PluginReport.h"
#include "StateFile.h"
#include "ToneSource.h"
#include "WavFileSource.h"

namespace host
{
namespace
{
// How long the editor runs before its picture is taken: long enough for a few refreshes of a
// window that updates several times a second.
constexpr int editorSettleMs = 1000;

// Two refreshes of a window that refreshes four times a second.
constexpr int windowCatchUpMs = 500;
} // namespace

HostSession::HostSession (HostOptions o, std::function<void (int)> onEnd, int windowSlot, juce::String lineTag)
    : options (std::move (o)), ended (std::move (onEnd)), slot (windowSlot), tag (std::move (lineTag))
{
}

HostSession::~HostSession()
{
    screenshot.reset();
    runner.reset();
    output.close();
    loader.unload();
}

void HostSession::fail (const juce::String& message)
{
    printError (message + tag);
    exitCode = 1;
}

void HostSession::say (const juce::String& line) const
{
    printLine (line + tag);
}

void HostSession::begin()
{
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile (options.bundlePath);
    // The plug-in may start working while it is being created, so its time starts before that.
    const auto loadingAt = monotonicMillisecondsText();

    if (const auto error = loader.load (bundle, options.sampleRate, options.blockSize); error.isNotEmpty())
    {
        fail (error);
        finish();
        return;
    }
    auto& instance = *loader.getInstance();
    say ("loaded name=" + quoted (instance.getName()) + " file=" + quoted (bundle.getFullPathName())
         + " at=" + loadingAt);

    if (options.describe)
    {
        FactoryDescription factory;
        if (const auto error = readModuleFactory (bundle, factory); error.isNotEmpty())
            fail ("factory: " + error);
        else
            printFactory (factory);
        printPluginDescription (loader.getDescription());
        printProcessor (instance);
        printBuses (instance);
        printLayouts (probeLayouts (instance));
        printParameters (instance, "param");
    }

    std::vector<ScheduledChange> scheduled;
    if (exitCode != 0 || ! prepareInstance() || ! resolveChanges (scheduled))
    {
        finish();
        return;
    }

    if (options.blockCount() > 0)
        startProcessing (std::move (scheduled));
    if (options.editorScreenshot.isNotEmpty())
        startEditor();

    if (pendingParts == 0)
        finish();
}

bool HostSession::prepareInstance()
{
    auto& instance = *loader.getInstance();

    if (options.layout.isNotEmpty())
    {
        const auto set = options.layout == "mono" ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        if (! instance.setBusesLayout (mainLayout (instance, set, set)))
        {
            fail ("the plug-in does not accept the layout " + options.layout + " in, " + options.layout + " out");
            return false;
        }
        say ("layout in=" + options.layout + " out=" + options.layout + " applied=1");
    }

    if (options.loadState.isNotEmpty() || options.loadComponentState.isNotEmpty())
    {
        const bool component = options.loadComponentState.isNotEmpty();
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (
            component ? options.loadComponentState : options.loadState);
        size_t bytes = 0;
        const auto error = component ? loadComponentStateFromFile (instance, file, bytes)
                                     : loadStateFromFile (instance, file, bytes);
        if (error.isNotEmpty())
        {
            fail (error);
            return false;
        }
        say ("state loaded file=" + quoted (file.getFullPathName()) + " bytes=" + juce::String ((juce::int64) bytes)
             + " component=" + juce::String (component ? 1 : 0));
    }

    // Offline rendering is a property of the processing setup, so it is set before preparing.
    instance.setNonRealtime (options.offline);
    instance.prepareToPlay (options.sampleRate, options.blockSize);
    prepared = true;
    say ("prepared rate=" + juce::String (options.sampleRate, 3) + " block=" + juce::String (options.blockSize)
         + " inputs=" + juce::String (instance.getTotalNumInputChannels())
         + " outputs=" + juce::String (instance.getTotalNumOutputChannels())
         + " offline=" + juce::String (options.offline ? 1 : 0)
         + " bypass=" + juce::String (options.bypass ? 1 : 0));
    return true;
}

bool HostSession::resolveChanges (std::vector<ScheduledChange>& scheduled)
{
    auto& instance = *loader.getInstance();
    for (const auto& change : options.changes)
    {
        auto* parameter = findParameter (instance, change.key);
        if (parameter == nullptr)
        {
            fail ("no parameter matches " + quoted (change.key) + " (see --describe)");
            return false;
        }

        // The plug-in itself turns the text into a value, as a host's text entry would; or the
        // number goes to the plug-in as it is.
        const float normalised = change.normalised
                                     ? (float) change.valueText.getDoubleValue()
                                     : juce::jlimit (0.0f, 1.0f, parameter->getValueForText (change.valueText));
        if (change.atSeconds < 0.0)
        {
            parameter->setValue (normalised);
            say ("set key=" + quoted (change.key) + " name=" + quoted (parameter->getName (1024))
                 + " value=" + juce::String (normalised, 6)
                 + " text=" + quoted (parameterText (*parameter, normalised)));
        }
        else
        {
            scheduled.push_back ({ firstBlockAtOrAfter (change.atSeconds, options.sampleRate, options.blockSize),
                                   change.atSeconds, parameter, normalised, change.key });
        }
    }
    return true;
}

void HostSession::startProcessing (std::vector<ScheduledChange> scheduled)
{
    auto& instance = *loader.getInstance();
    std::unique_ptr<InputSource> input;
    if (options.tone.has_value())
    {
        input = std::make_unique<ToneSource> (options.tone->frequencyHz, options.tone->levelDbfs, options.sampleRate);
    }
    else if (options.inputWav.isNotEmpty())
    {
        auto wav = std::make_unique<WavFileSource>();
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.inputWav);
        if (const auto error = wav->load (file, options.sampleRate); error.isNotEmpty())
        {
            fail (error);
            return;
        }
        say ("input file=" + quoted (file.getFullPathName()) + " channels=" + juce::String (wav->getNumChannels())
             + " frames=" + juce::String (wav->getLengthInSamples())
             + " file-rate=" + juce::String (wav->getFileSampleRate(), 3));
        input = std::move (wav);
    }

    WavOutputFile* out = nullptr;
    if (options.outputWav.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.outputWav);
        if (const auto error = output.open (file, options.sampleRate, instance.getTotalNumOutputChannels(),
                                            options.outputFormat);
            error.isNotEmpty())
        {
            fail (error);
            return;
        }
        out = &output;
    }

    RunPlan plan;
    plan.sampleRate = options.sampleRate;
    plan.blockSize = options.blockSize;
    plan.blocks = options.blockCount();
    plan.realtime = options.realtime;
    plan.bypass = options.bypass;
    plan.meterIntervalFrames = LevelMeter::framesForMilliseconds (options.sampleRate, options.statusEveryMs);
    plan.lineTag = tag;

    runner = std::make_unique<BlockRunner> (instance, plan, std::move (input), out, std::move (scheduled));
    ++pendingParts;
    runner->start ([this]
                   {
                       // Back to the message thread, which owns the plug-in's lifetime.
                       juce::MessageManager::callAsync ([this] { partDone(); });
                   });
}

void HostSession::startEditor()
{
    auto& instance = *loader.getInstance();
    EditorScreenshot::Plan plan;
    plan.target = juce::File::getCurrentWorkingDirectory().getChildFile (options.editorScreenshot);
    plan.settleMs = options.screenshotAt.has_value() ? juce::roundToInt (*options.screenshotAt * 1000.0) : editorSettleMs;
    plan.keepOpen = options.screenshotAt.has_value();
    plan.slot = slot;
    plan.lineTag = tag;
    screenshot = std::make_unique<EditorScreenshot> (instance, plan,
                                                     [this] (bool saved)
                                                     {
                                                         if (! saved)
                                                             exitCode = 1;
                                                         // Not from inside the screenshot's own
                                                         // callback, which is still running.
                                                         juce::MessageManager::callAsync ([this] { partDone(); });
                                                     });
    if (const auto error = screenshot->open(); error.isNotEmpty())
    {
        fail ("editor: " + error);
        screenshot.reset();
        return;
    }
    ++pendingParts;
}

void HostSession::partDone()
{
    if (--pendingParts > 0)
        return;
    // A window kept open is read once more at the end, after its own refresh (four times a
    // second) has caught up with the last blocks.
    if (screenshot != nullptr && options.screenshotAt.has_value())
        juce::Timer::callAfterDelay (windowCatchUpMs, [this] { finish(); });
    else
        finish();
}

void HostSession::finish()
{
    if (finished)
        return;
    finished = true;

    // A window kept open shows the counters as they stand once the blocks have run.
    if (screenshot != nullptr)
        screenshot->printWindowLines ("end");
    screenshot.reset();
    if (runner != nullptr)
    {
        runner->stop();
        if (runner->outputFailed())
            fail ("writing the output file failed");
        runner.reset();
    }
    output.close();

    if (auto* instance = loader.getInstance())
    {
        for (const bool component : { false, true })
        {
            const auto& name = component ? options.saveComponentState : options.saveState;
            if (name.isEmpty())
                continue;
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
            size_t bytes = 0;
            const auto error = component ? saveComponentStateToFile (*instance, file, bytes)
                                         : saveStateToFile (*instance, file, bytes);
            if (error.isNotEmpty())
                fail (error);
            else
                say ("state saved file=" + quoted (file.getFullPathName()) + " bytes=" + juce::String ((juce::int64) bytes)
                     + " component=" + juce::String (component ? 1 : 0));
        }

        printParameters (*instance, "final", tag);
        if (prepared)
            instance->releaseResources();
    }
    // The instance itself goes only with the session, after the message loop has ended: the
    // framework's hosting may already have collected a callback for the plug-in's display
    // connection in the same round of the loop as this call, and would run it on the run loop
    // that the instance's destruction frees.

    say ("exit code=" + juce::String (exitCode));
    if (ended)
        ended (exitCode);
}
} // namespace host
