#pragma once

#include <juce_core/juce_core.h>

// Opens a web or mail address in the user's browser or mail program through
// the desktop's opener (xdg-open), started with an argument list: the address
// reaches it as one argument and no shell ever reads it. (The framework's own
// launchers hand the text to /bin/sh -c, where "$(...)" in a link would run.)
namespace platform
{
    // http and https addresses with a host, and mailto addresses, without
    // spaces or control characters. A mailto address may carry only the
    // fields a message is written with (to, cc, bcc, subject, body): fields
    // such as "attach" would let a page make the mail program attach one of
    // the user's files.
    bool isOpenableWebLink (const juce::String& link);

    // True when the opener was started. opener is the command and its leading
    // arguments; the link is appended as the last argument.
    bool openWebLink (const juce::String& link, const juce::StringArray& opener = { "xdg-open" });

    // Shows a file the program has just written (the exported manual) in the
    // application the desktop chooses for it; the absolute path is the one
    // argument. False when there is no such file or no opener.
    bool openLocalFile (const juce::File& file, const juce::StringArray& opener = { "xdg-open" });
}
