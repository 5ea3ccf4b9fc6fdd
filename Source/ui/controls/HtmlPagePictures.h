#pragma once

#include <juce_core/juce_core.h>

// Makes an HTML page of ours self-contained: every picture it names is put
// into the page as a data URI, for a browser that cannot read the program's
// embedded resources (the web view) and for the manual exported as one file.
namespace HtmlPagePictures
{
    // The bytes of an embedded resource named like the last part of name
    // (after its last "/"); failing that, of the file "../../Source/Resources/"
    // + name beside the working folder, where pages live while they are
    // written. Empty when neither exists.
    juce::MemoryBlock loadResourceData (const juce::String& name);

    // "data:image/<extension>;base64,..." for a .png, .jpg, .jpeg, .webp or
    // .gif picture that can be found; any other source comes back unchanged.
    juce::String makeImageDataUri (const juce::String& source);

    // The page with the source of every <img ... src=...> tag replaced by its
    // data URI; one source per line (the last tag of a line), as pages are
    // written one tag a line.
    juce::String inlineHtmlImages (const juce::String& html);
}
