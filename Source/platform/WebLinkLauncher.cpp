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

        // The part after "mailto:": recipients, then optional fields. Field
        // names are compared as the mail program reads them, escapes decoded.
        bool isOpenableMailAddress (const juce::String& address)
        {
            const auto recipients = address.upToFirstOccurrenceOf ("?", false, false);

            // An escaped "?" or "&" could start fields once the mail program
            // has decoded the recipients.
            if (juce::URL::removeEscapeChars (recipients).containsAnyOf ("?&"))
                return false;

            bool hasRecipient = recipients.isNotEmpty();
            static const juce::StringArray messageFields { "to", "cc", "bcc", "subject", "body" };

            for (const auto& field : juce::StringArray::fromTokens (address.fromFirstOccurrenceOf ("?", false, false), "&", ""))
            {
                const auto name = juce::URL::removeEscapeChars (field.upToFirstOccurrenceOf ("=", false, false)).trim();

                if (! messageFields.contains (name, true))
                    return false;

                hasRecipient = hasRecipient || (name.equalsIgnoreCase ("to") && field.fromFirstOccurrenceOf ("=", false, false).isNotEmpty());
            }

            return hasRecipient;
        }

        bool startOpener (const juce::StringArray& opener, const juce::String& argument)
        {
            if (opener.isEmpty() || ! isOnSearchPath (opener[0]))
                return false;

            auto arguments = opener;
            arguments.add (argument);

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

    bool isOpenableWebLink (const juce::String& link)
    {
        for (auto p = link.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p <= ' ' || *p == 0x7f)
                return false;

        if (link.startsWithIgnoreCase ("mailto:"))
            return isOpenableMailAddress (link.substring (7));

        const bool webScheme = link.startsWithIgnoreCase ("http://") || link.startsWithIgnoreCase ("https://");
        const auto rest = link.fromFirstOccurrenceOf ("://", false, false);

        return webScheme && rest.isNotEmpty() && ! rest.startsWithChar ('/');
    }

    bool openWebLink (const juce::String& link, const juce::StringArray& opener)
    {
        return isOpenableWebLink (link) && startOpener (opener, link);
    }

    bool openLocalFile (const juce::File& file, const juce::StringArray& opener)
    {
        // An absolute path begins with "/": the opener can never take it for
        // one of its options.
        const auto path = file.getFullPathName();
        return path.startsWithChar ('/') && file.existsAsFile() && startOpener (opener, path);
    }
}
