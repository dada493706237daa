/*
 * Runs the console host as a child process under timeout(1), under xvfb-run when a display is
 * wanted, collects everything it prints into a HostResult, and lets tests pick lines by their
 * first word and read their key=value fields. runHost and runHostWithDisplay build the command and
 * runCommand starts it, reads its output to the end, and only then waits for the exit code.
 * linesStartingWith, find and fieldsOf work on the captured lines after the run has ended.
 */
#include "HostRun.h"

#include <unistd.h>

namespace hosttest
{
juce::File hostBinary() { return juce::File (juce::String::fromUTF8 (FARROW_HOST_BINARY)); }

namespace
{
// The module file inside a bundle is Contents/<architecture>-linux/<name>.so.
juce::File bundleOfModule (const char* modulePath)
{
    // Three steps up from the module file: out of <architecture>-linux, out of Contents, to the
    // bundle folder.
    return juce::File (juce::String::fromUTF8 (modulePath)).getParentDirectory().getParentDirectory().getParentDirectory();
}

// The child runs under timeout(1), so that a host that hangs ends with status 124 instead of
// holding the test until the test runner gives up on it.
juce::StringArray withTimeLimit (int timeoutMs)
{
    // timeoutMs becomes whole seconds, rounded down and at least 1, so 2500 ms gives 2 and 400 ms
    // gives 1; with -k 5, a host that ignores the first signal is killed five seconds later.
    return { "/usr/bin/timeout", "-k", "5", juce::String (juce::jmax (1, timeoutMs / 1000)),
             hostBinary().getFullPathName() };
}

HostResult runCommand (const juce::StringArray& command)
{
    HostResult result;
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.output = "cannot start " + command.joinIntoString (" ");
        return result;
    }
    // Reads until the requested outputs close, so all of it is in result.output before the wait
    // for the exit status, which has its own ten seconds.
    result.output = child.readAllProcessOutput();
    result.finished = child.waitForProcessToFinish (10000);
    // An exit code of -1 marks a process that had not finished within that wait; a host ended by
    // timeout reports the status timeout gives, such as 124.
    result.exitCode = result.finished ? (int) child.getExitCode() : -1;
    result.lines = juce::StringArray::fromLines (result.output);
    return result;
}
} // namespace

juce::StringArray HostResult::linesStartingWith (const juce::String& word) const
{
    juce::StringArray found;
    // A line's first word is its text up to the first space, or the whole line when it has none.
    for (const auto& line : lines)
        if (line.upToFirstOccurrenceOf (" ", false, false) == word)
            found.add (line);
    return found;
}

juce::String HostResult::find (const juce::String& word, const std::map<juce::String, juce::String>& wanted) const
{
    for (const auto& line : linesStartingWith (word))
    {
        const auto fields = fieldsOf (line);
        bool all = true;
        for (const auto& [key, value] : wanted)
        {
            const auto it = fields.find (key);
            // A line matches only when every wanted key is present with exactly that value, so an
            // empty wanted map matches the first line with the word.
            all = all && it != fields.end() && it->second == value;
        }
        if (all)
            return line;
    }
    return {};
}

std::map<juce::String, juce::String> fieldsOf (const juce::String& line)
{
    std::map<juce::String, juce::String> fields;
    auto p = line.getCharPointer();
    // Skips the first word, so that the word itself never becomes a key; the fields are then read
    // as HostLine::fields reads them.
    while (! p.isEmpty() && *p != ' ')
        ++p; // the first word
    for (;;)
    {
        while (*p == ' ')
            ++p;
        if (p.isEmpty())
            break;
        juce::String key;
        while (! p.isEmpty() && *p != '=' && *p != ' ')
            key += *p++;
        juce::String value;
        if (*p == '=')
        {
            ++p;
            if (*p == '"')
            {
                ++p;
                while (! p.isEmpty() && *p != '"')
                {
                    // A backslash is dropped and the character after it kept, so \" puts a quote
                    // inside the value; a backslash at the very end stays as itself.
                    if (*p == '\\' && ! (p + 1).isEmpty())
                        ++p;
                    value += *p++;
                }
                if (*p == '"')
                    ++p;
            }
            else
            {
                while (! p.isEmpty() && *p != ' ')
                    value += *p++;
            }
        }
        // A key with no '=' gets an empty value, and a repeated key keeps its last value.
        fields[key] = value;
    }
    return fields;
}

juce::File returnBundle() { return bundleOfModule (FARROW_RETURN_MODULE); }
juce::File sendBundle() { return bundleOfModule (FARROW_SEND_MODULE); }

HostResult runHost (const juce::StringArray& arguments, int timeoutMs)
{
    auto command = withTimeLimit (timeoutMs);
    command.addArray (arguments);
    return runCommand (command);
}

bool haveVirtualDisplay()
{
    // Only checks that the file exists at this fixed path.
    return juce::File ("/usr/bin/xvfb-run").existsAsFile();
}

HostResult runHostWithDisplay (const juce::StringArray& arguments, int timeoutMs)
{
    // xvfb-run -a picks the first free display number from the one given; starting from a
    // number of our own keeps tests that run side by side from racing for the same one.
    const int firstDisplay = 100 + (int) (getpid() % 800);
    // xvfb-run comes first and starts the whole time-limited command, so timeout ends a host that
    // hangs while xvfb-run is still there to clean up.
    juce::StringArray command { "/usr/bin/xvfb-run", "-a", "-n", juce::String (firstDisplay) };
    command.addArray (withTimeLimit (timeoutMs));
    command.addArray (arguments);
    return runCommand (command);
}

} // namespace hosttest
