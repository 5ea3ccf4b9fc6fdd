/*
 * Collects one-line reports about problems with stored files. Each report is echoed at once to
 * stderr with its full path and forwarded to a log once one is connected. numLogged counts the
 * lines the log has already received, so connectLog delivers the lines added before it. Each log
 * call is made after the lock is released, using a copy of the log.
 */
#include "parameters/StoredFileReports.h"

#include <cstdio>

namespace
{
    // For example, a problem "cannot be read" with outcome "kept as x.old" on file a.xml gives
    // "a.xml: cannot be read; kept as x.old".
    juce::String lineOf (const juce::File& file, const juce::String& problem, const juce::String& outcome)
    {
        return file.getFileName() + ": " + problem + "; " + outcome;
    }
}

void StoredFileReports::add (const juce::File& file, const juce::String& problem, const juce::String& outcome)
{
    const auto line = lineOf (file, problem, outcome);

    // Whole path on stderr: whoever reads it there may not know the folder.
    const auto errorLine = "MRV-II: " + file.getFullPathName() + ": " + problem + "; " + outcome + "\n";
    std::fputs (errorLine.toRawUTF8(), stderr);
    std::fflush (stderr);

    Log log;

    {
        const juce::ScopedLock hold (lock);
        lines.add (line);

        // With no log connected, numLogged stays behind, so connectLog later sends this line.
        if (connectedLog == nullptr)
            return;

        log = connectedLog;
        numLogged = lines.size();
    }

    log (line);
}

void StoredFileReports::addOnce (const juce::File& file, const juce::String& problem, const juce::String& outcome)
{
    {
        const juce::ScopedLock hold (lock);

        // Only an identical line, with the same file name, problem and outcome, counts as already
        // reported.
        if (lines.contains (lineOf (file, problem, outcome)))
            return;
    }

    add (file, problem, outcome);
}

void StoredFileReports::connectLog (Log log)
{
    juce::StringArray waiting;

    {
        const juce::ScopedLock hold (lock);
        connectedLog = std::move (log);

        // Connecting an empty log disconnects it, and the lines added from then on wait for the
        // next connection.
        if (connectedLog == nullptr)
            return;

        for (int i = numLogged; i < lines.size(); ++i)
            waiting.add (lines[i]);

        numLogged = lines.size();
        log = connectedLog;
    }

    for (const auto& line : waiting)
        log (line);
}

juce::StringArray StoredFileReports::getLines() const
{
    const juce::ScopedLock hold (lock);
    return lines;
}

juce::String StoredFileReports::keptAs (const juce::File& aside)
{
    return "kept as " + aside.getFileName();
}

juce::String StoredFileReports::leftInPlace (const juce::String& whyLeft)
{
    // An empty reason gives "could not be kept aside, so it is left as it is".
    return (whyLeft.isNotEmpty() ? whyLeft : juce::String ("could not be kept aside")) + ", so it is left as it is";
}
