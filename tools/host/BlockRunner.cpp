/*
 * Drives a plug-in from a thread of its own. run goes through plan.blocks blocks, and for each one
 * it optionally waits for that block's wall-clock time, applies the parameter changes that are
 * due, fills the buffer from the input, processes or bypasses, writes the output and feeds the
 * level meter, which prints interval lines. After the loop it prints any unfinished interval and a
 * summary of the whole run, then calls the finish callback on this thread. The constructor sorts
 * the changes by block so that applyChangesFor can walk them with one cursor.
 */
#include "BlockRunner.h"

#include "ConsoleOutput.h"

#include <algorithm>

namespace host
{
namespace
{
juce::String levelFields (const LevelReading& r)
{
    return "rms=" + juce::String (r.rms, 6) + " peak=" + juce::String (r.peak, 6)
         + " rms-dbfs=" + decibelsText (r.rms) + " peak-dbfs=" + decibelsText (r.peak)
         + " nonfinite=" + juce::String (r.nonFinite);
}
} // namespace

BlockRunner::BlockRunner (juce::AudioProcessor& p, RunPlan runPlan, std::unique_ptr<InputSource> source,
                          WavOutputFile* out, std::vector<ScheduledChange> scheduled)
    : juce::Thread ("farrow_host audio"),
      processor (p),
      plan (runPlan),
      input (std::move (source)),
      output (out),
      changes (std::move (scheduled))
{
    // A stable sort keeps the given order among changes for the same block, so the last one listed
    // for a parameter is the one that takes effect.
    std::stable_sort (changes.begin(), changes.end(),
                      [] (const ScheduledChange& a, const ScheduledChange& b) { return a.block < b.block; });
    if (input == nullptr)
        input = std::make_unique<SilenceSource>();
}

BlockRunner::~BlockRunner()
{
    stop();
}

void BlockRunner::start (std::function<void()> onFinished)
{
    finished = std::move (onFinished);
    startThread (juce::Thread::Priority::highest);
}

void BlockRunner::stop()
{
    // A timeout of -1 waits for the thread with no time limit.
    stopThread (-1);
}

void BlockRunner::applyChangesFor (juce::int64 block, size_t& next)
{
    // The cursor persists across blocks. Every change whose block is at or before the current one
    // is applied once; a change scheduled past plan.blocks is never applied.
    for (; next < changes.size() && changes[next].block <= block; ++next)
    {
        const auto& c = changes[next];
        c.parameter->setValue (c.normalised);
        printLine ("set-at t=" + juce::String (c.atSeconds, 3) + " block=" + juce::String (block)
                   + " key=" + quoted (c.key) + " name=" + quoted (c.parameter->getName (1024))
                   + " value=" + juce::String (c.normalised, 6) + plan.lineTag);
    }
}

void BlockRunner::waitUntil (double targetMs)
{
    for (;;)
    {
        const double left = targetMs - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0 || threadShouldExit())
            return;
        // Sleep most of the way, then poll the last stretch so that blocks keep their spacing
        // despite the scheduler's coarse wake-ups.
        if (left > 2.0)
            juce::Thread::sleep ((int) (left - 1.0));
        else
            juce::Thread::yield();
    }
}

void BlockRunner::run()
{
    const int inputs = processor.getTotalNumInputChannels();
    const int outputs = processor.getTotalNumOutputChannels();
    // There is always at least one channel, and enough for the wider side: mono in with stereo out
    // gives 2 channels.
    juce::AudioBuffer<float> buffer (std::max ({ inputs, outputs, 1 }), plan.blockSize);
    juce::MidiBuffer midi;
    LevelMeter meter (plan.sampleRate, plan.meterIntervalFrames);
    const auto printInterval = [this] (const LevelReading& r)
    { printLine ("level t=" + juce::String (r.endSeconds, 3) + " " + levelFields (r) + plan.lineTag); };

    const double blockMs = plan.blockSize * 1000.0 / plan.sampleRate;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    size_t nextChange = 0;
    juce::int64 done = 0;
    printLine ("processing at=" + monotonicMillisecondsText() + plan.lineTag);

    for (juce::int64 b = 0; b < plan.blocks && ! threadShouldExit(); ++b)
    {
        if (plan.realtime)
            waitUntil (startMs + (double) b * blockMs);
        applyChangesFor (b, nextChange);

        input->render (buffer, inputs, plan.blockSize);
        // The channels the input does not fill would otherwise still hold the previous block's
        // output.
        for (int c = inputs; c < buffer.getNumChannels(); ++c)
            buffer.clear (c, 0, plan.blockSize);

        if (plan.bypass)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        // Events the plug-in leaves in the MIDI buffer are cleared so they are not fed back in on
        // the next block.
        midi.clear();

        if (output != nullptr && ! output->write (buffer, plan.blockSize))
            writeFailed.store (true, std::memory_order_release);
        meter.add (buffer, outputs, plan.blockSize, printInterval);
        // done is less than plan.blocks when the thread was asked to stop early.
        done = b + 1;
    }

    // The unfinished interval is printed only when interval metering is enabled.
    if (const auto tail = meter.pendingInterval(); tail.frames > 0 && plan.meterIntervalFrames > 0)
        printInterval (tail);

    const auto whole = meter.wholeRun();
    printLine ("run blocks=" + juce::String (done)
               + " frames=" + juce::String (whole.frames) + " seconds=" + juce::String (whole.endSeconds, 3)
               + " channels=" + juce::String (outputs) + " " + levelFields (whole) + plan.lineTag);

    if (finished)
        finished();
}
} // namespace host
