#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TylHtmlTextEdit;

// The whole manual in one file: a single HTML document with its pictures
// inside it (one printed page per help page), or one tall PNG image of the
// help view. The editor runs the chooser and the writing; this is what the
// files hold. Message thread only.
namespace ManualExport
{
    enum Format { html = 0, png = 1 };

    constexpr const char* htmlFileName = "MRV-II_Manual.htm";
    constexpr const char* pngFileName = "MRV-II Manual";

    struct ChooserSettings
    {
        juce::String title;
        juce::File initialFile;
        juce::String patterns;   // empty: all files
        int flags = 0;           // juce::FileBrowserComponent flags
    };

    // Format 0 is HTML, any other PNG. Both save choosers ask before they
    // let the user pick an existing file.
    ChooserSettings chooserFor (int format, const juce::String& lastUserDirectory);

    // The HTML manual: fixed head, each page behind an anchor named after
    // its file name with links between pages turned into links to those
    // anchors, the footer with the version and date, and every picture as a
    // data URI. A page the program lacks leaves an empty section.
    juce::String buildHtml (const juce::StringArray& pages, juce::Time exportTime);

    // "9 Mar 2025 14:05:09", in English whatever the system's language.
    juce::String footerDate (juce::Time);

    // The file's bytes: the text as UTF-8 and one zero byte at the end.
    juce::MemoryBlock htmlFileBytes (const juce::String& html);

    // Fills the view with every page, one after the other, each followed by
    // two line breaks, as the PNG shows them.
    void showAllPages (TylHtmlTextEdit& view, const juce::StringArray& pages);
}
