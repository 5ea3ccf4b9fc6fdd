#include "platform/WebLinkLauncher.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace platform
{
    namespace
    {
        // The openers started so far, until they have ended: asking whether
        // one still runs collects it, so none lingers as a zombie.
        std::mutex launchedLock;
        std::vector<std::unique_ptr<juce::ChildProcess>> launched;

        constexpr size_t maximumTracked = 16;

        void forgetEndedOpeners()
        {
            launched.erase (std::remove_if (launched.begin(), launched.end(),
                                            [] (const auto& process) { return ! process->isRunning(); }),
                            launched.end());

            if (launched.size() >= maximumTracked)
                launched.erase (launched.begin());
        }

        bool isOnSearchPath (const juce::String& program)
        {
            if (program.containsChar ('/'))
                return juce::File (program).existsAsFile();

            for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", ""))
                if (folder.isNotEmpty() && juce::File (folder).getChildFile (program).existsAsFile())
                    return true;

            return false;
        }
    }

    bool isOpenableWebLink (const juce::String& link)
    {
        const bool webScheme = link.startsWithIgnoreCase ("http://") || link.startsWithIgnoreCase ("https://");
        const auto rest = link.fromFirstOccurrenceOf ("://", false, false);

        if (! webScheme || rest.isEmpty() || rest.startsWithChar ('/'))
            return false;

        for (auto p = link.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p <= ' ' || *p == 0x7f)
                return false;

        return true;
    }

    bool openWebLink (const juce::String& link, const juce::StringArray& opener)
    {
        if (! isOpenableWebLink (link) || opener.isEmpty() || ! isOnSearchPath (opener[0]))
            return false;

        auto arguments = opener;
        arguments.add (link);

        auto process = std::make_unique<juce::ChildProcess>();

        // No output wanted: both streams go to /dev/null.
        if (! process->start (arguments, 0))
            return false;

        const std::lock_guard<std::mutex> guard (launchedLock);
        forgetEndedOpeners();
        launched.push_back (std::move (process));
        return true;
    }
}
