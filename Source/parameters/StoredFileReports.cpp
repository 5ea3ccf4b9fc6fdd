#include "parameters/StoredFileReports.h"

#include <cstdio>

void StoredFileReports::add (const juce::File& file, const juce::String& problem, const juce::String& outcome)
{
    const auto line = file.getFileName() + ": " + problem + "; " + outcome;

    // Whole path on stderr: whoever reads it there may not know the folder.
    const auto errorLine = "MRV-II: " + file.getFullPathName() + ": " + problem + "; " + outcome + "\n";
    std::fputs (errorLine.toRawUTF8(), stderr);
    std::fflush (stderr);

    Log log;

    {
        const juce::ScopedLock hold (lock);
        lines.add (line);

        if (connectedLog == nullptr)
            return;

        log = connectedLog;
        numLogged = lines.size();
    }

    log (line);
}

void StoredFileReports::connectLog (Log log)
{
    juce::StringArray waiting;

    {
        const juce::ScopedLock hold (lock);
        connectedLog = std::move (log);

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
