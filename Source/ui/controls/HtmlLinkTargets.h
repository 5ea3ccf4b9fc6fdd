#pragma once

#include <juce_core/juce_core.h>

// What a link of our HTML pages may lead to. Pages of the manual open inside
// the program; web and mail addresses may be handed to the desktop, by the
// owner of the view; everything else (javascript:, smb:, other files, other
// schemes) is never followed.
namespace HtmlLinkTargets
{
    enum class Kind
    {
        manualPage,  // address = the page's file name, as the help viewer loads it
        web,         // address = the http, https or mailto address, trimmed
        ignored
    };

    struct Target
    {
        Kind kind = Kind::ignored;
        juce::String address;
    };

    // A target without a scheme is a page name (passed on as written). A
    // file: address counts only when its last path part names a page that is
    // embedded in the program (".htm" or ".html"); the page name is passed
    // on. Blanks and control characters are removed first, as browsers do,
    // so "java script:" cannot slip through as a page name.
    Target classify (const juce::String& linkTarget);
}
